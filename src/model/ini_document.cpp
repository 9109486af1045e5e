#include "model/ini_document.h"

#include <algorithm>

#include "wire/gbk.h"

namespace velkor {
namespace {

std::string_view Trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

IniLine ParseLine(std::string_view line) {
    IniLine result;
    size_t eq = line.find('=');
    if (eq != std::string_view::npos) {
        std::string_view key = Trim(line.substr(0, eq));
        if (!key.empty()) {
            result.isPair = true;
            result.key = key;
            result.value = Trim(line.substr(eq + 1));
            return result;
        }
    }
    result.raw = line;
    return result;
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

IniDocument ParseIni(std::string_view text) {
    IniDocument doc;
    doc.sections.push_back(IniSection{false, {}, {}});
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        std::string_view trimmed = Trim(line);
        size_t close = trimmed.find(']');
        if (trimmed.starts_with('[') && close != std::string_view::npos) {
            doc.sections.push_back(
                IniSection{true, std::string(Trim(trimmed.substr(1, close - 1))), {}});
            continue;
        }
        doc.sections.back().lines.push_back(ParseLine(line));
    }
    return doc;
}

std::string SerializeIni(const IniDocument& doc) {
    std::string out;
    for (const IniSection& section : doc.sections) {
        if (section.hasHeader) out += "[" + section.name + "]\n";
        for (const IniLine& line : section.lines) {
            out += line.isPair ? line.key + "=" + line.value : line.raw;
            out += '\n';
        }
    }
    return out;
}

std::string DecodeSettingsText(std::string_view bytes) {
    static constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
    if (bytes.starts_with(kUtf8Bom)) {
        bytes.remove_prefix(kUtf8Bom.size());
        if (IsValidUtf8(bytes)) return std::string(bytes);
    }
    return GbkToUtf8(bytes);
}

const IniSection* FindSection(const IniDocument& doc, std::string_view name) {
    for (const IniSection& section : doc.sections) {
        if (section.hasHeader && EqualsIgnoreCase(section.name, name)) return &section;
    }
    return nullptr;
}

const std::string* FindValue(const IniDocument& doc, std::string_view section,
                             std::string_view key) {
    const IniSection* found = FindSection(doc, section);
    if (found == nullptr) return nullptr;
    for (const IniLine& line : found->lines) {
        if (line.isPair && EqualsIgnoreCase(line.key, key)) return &line.value;
    }
    return nullptr;
}

void SetValue(IniDocument& doc, std::string_view section, std::string_view key,
              std::string_view value) {
    auto target = std::find_if(doc.sections.begin(), doc.sections.end(), [&](const IniSection& s) {
        return s.hasHeader && EqualsIgnoreCase(s.name, section);
    });
    if (target == doc.sections.end()) {
        doc.sections.push_back(IniSection{true, std::string(section), {}});
        target = doc.sections.end() - 1;
    }
    auto& lines = target->lines;
    size_t afterLastPair = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].isPair) continue;
        if (EqualsIgnoreCase(lines[i].key, key)) {
            lines[i].value = value;
            return;
        }
        afterLastPair = i + 1;
    }
    IniLine line;
    line.isPair = true;
    line.key = key;
    line.value = value;
    lines.insert(lines.begin() + static_cast<long>(afterLastPair), std::move(line));
}

bool RemoveSection(IniDocument& doc, std::string_view name) {
    size_t before = doc.sections.size();
    std::erase_if(doc.sections, [&](const IniSection& s) {
        return s.hasHeader && EqualsIgnoreCase(s.name, name);
    });
    return doc.sections.size() != before;
}

}  // namespace velkor
