#include "model/ini_document.h"

#include <algorithm>

#include "wire/gbk.h"

namespace velkor {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

IniLine ParseLine(std::string_view line) {
    IniLine result;
    result.raw = line;
    size_t eq = line.find('=');
    if (eq != std::string_view::npos) {
        std::string_view key = Trim(line.substr(0, eq));
        if (!key.empty()) {
            result.isPair = true;
            result.key = key;
            result.value = Trim(line.substr(eq + 1));
        }
    }
    return result;
}

// A line written by this program takes the file's line end.
std::string NewLine(const IniDocument& doc, std::string text) {
    for (const IniSection& section : doc.sections) {
        if (section.hasHeader) return text + (section.headerRaw.ends_with('\r') ? "\r" : "");
        if (!section.lines.empty())
            return text + (section.lines[0].raw.ends_with('\r') ? "\r" : "");
    }
    return text;
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

IniDocument ParseIni(std::string_view bytes) {
    IniDocument doc;
    if (bytes.starts_with(kUtf8Bom)) {
        doc.bom = kUtf8Bom;
        bytes.remove_prefix(kUtf8Bom.size());
    }
    doc.finalNewline = bytes.empty() || bytes.back() == '\n';
    doc.sections.push_back(IniSection{false, {}, {}, {}});
    while (!bytes.empty()) {
        size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);

        std::string_view trimmed = Trim(line);
        size_t close = trimmed.find(']');
        if (trimmed.starts_with('[') && close != std::string_view::npos) {
            doc.sections.push_back(IniSection{
                true, std::string(Trim(trimmed.substr(1, close - 1))), std::string(line), {}});
            continue;
        }
        doc.sections.back().lines.push_back(ParseLine(line));
    }
    return doc;
}

std::string SerializeIni(const IniDocument& doc) {
    std::string out = doc.bom;
    bool first = true;
    auto add = [&](const std::string& raw) {
        if (!first) out += '\n';
        out += raw;
        first = false;
    };
    for (const IniSection& section : doc.sections) {
        if (section.hasHeader) add(section.headerRaw);
        for (const IniLine& line : section.lines) add(line.raw);
    }
    if (!first && doc.finalNewline) out += '\n';
    return out;
}

bool IsUtf8SettingsText(std::string_view bytes) {
    return bytes.starts_with(kUtf8Bom) && IsValidUtf8(bytes.substr(kUtf8Bom.size()));
}

std::string DecodeSettingsText(std::string_view bytes) {
    if (IsUtf8SettingsText(bytes)) return std::string(bytes.substr(kUtf8Bom.size()));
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
        std::string header = NewLine(doc, "[" + std::string(section) + "]");
        doc.sections.push_back(IniSection{true, std::string(section), header, {}});
        doc.finalNewline = true;
        target = doc.sections.end() - 1;
    }
    auto& lines = target->lines;
    size_t afterLastPair = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].isPair) continue;
        if (EqualsIgnoreCase(lines[i].key, key)) {
            const bool cr = lines[i].raw.ends_with('\r');
            lines[i].value = Trim(value);  // as a parse of the new line would give it
            lines[i].raw = lines[i].key + "=" + std::string(value) + (cr ? "\r" : "");
            return;
        }
        afterLastPair = i + 1;
    }
    IniLine line;
    line.isPair = true;
    line.key = key;
    line.value = Trim(value);
    line.raw = NewLine(doc, line.key + "=" + std::string(value));
    // The line goes in front of what follows the last pair; at the very end of the file it
    // becomes the last line, which then ends with a line break.
    bool atEnd = afterLastPair == lines.size() && target == doc.sections.end() - 1;
    lines.insert(lines.begin() + static_cast<long>(afterLastPair), std::move(line));
    if (atEnd) doc.finalNewline = true;
}

void AppendSection(IniDocument& doc, std::string_view name,
                   const std::vector<std::pair<std::string, std::string>>& pairs) {
    IniSection section{true, std::string(name), NewLine(doc, "[" + std::string(name) + "]"), {}};
    for (const auto& [key, value] : pairs) {
        IniLine line;
        line.isPair = true;
        line.key = key;
        line.value = Trim(value);
        line.raw = NewLine(doc, key + "=" + value);
        section.lines.push_back(std::move(line));
    }
    doc.sections.push_back(std::move(section));
    doc.finalNewline = true;
}

bool RemoveSection(IniDocument& doc, std::string_view name) {
    size_t before = doc.sections.size();
    std::erase_if(doc.sections, [&](const IniSection& s) {
        return s.hasHeader && EqualsIgnoreCase(s.name, name);
    });
    return doc.sections.size() != before;
}

}  // namespace velkor
