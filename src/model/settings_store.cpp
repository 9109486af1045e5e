/*
 * Each read loads and parses the whole file, then throws the document away. Each write takes the
 * process-wide lock, reloads, edits the parsed document and stores it in GBK through an atomic
 * replacement. Section, key and value are checked before the lock is taken, so a rejected write
 * touches nothing. LoadForWrite decides whether a failed read may start from an empty document,
 * which it allows only when the file does not exist.
 */
#include "model/settings_store.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "model/ini_document.h"
#include "platform/atomic_file.h"
#include "wire/c_number.h"
#include "wire/gbk.h"

namespace velkor {
namespace {

// Writes are read-modify-replace; one lock for the process keeps two writers (threads or
// store objects on the same file) from losing each other's change.
std::mutex& WriteLock() {
    // A function-local static is built once, on first use, even when several threads arrive
    // together.
    static std::mutex lock;
    return lock;
}

IniDocument Load(const std::string& path) {
    std::string bytes;
    // A missing or unreadable file reads as empty, so every key falls back.
    if (!ReadWholeFile(path, bytes)) return ParseIni({});
    return ParseIni(DecodeSettingsText(bytes));
}

// For a rewrite: a file that exists but cannot be read must not be replaced by one that
// holds only the new key.
bool LoadForWrite(const std::string& path, IniDocument& doc) {
    std::string bytes;
    if (ReadWholeFile(path, bytes)) {
        doc = ParseIni(DecodeSettingsText(bytes));
        return true;
    }
    doc = ParseIni({});
    // Any other failure, such as permission denied, returns false and the caller abandons the
    // write.
    return access(path.c_str(), F_OK) != 0 && errno == ENOENT;
}

bool Store(const std::string& path, const IniDocument& doc) {
    return WriteFileAtomically(path, Utf8ToGbk(SerializeIni(doc)), 0600);
}

bool HasLineBreakOrNul(std::string_view s) {
    // The length 3 keeps the NUL in the set; built from the literal alone the view would end
    // before it.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool IsTrimmed(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // An empty name counts as untrimmed, so ValidSection and ValidKey refuse it, and k.front() in
    // ValidKey always has a character to read.
    return !s.empty() && !blank(s.front()) && !blank(s.back());
}

std::string TrimBlanks(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

bool ValidSection(std::string_view s) {
    return IsTrimmed(s) && !HasLineBreakOrNul(s) && s.find(']') == s.npos;
}

bool ValidKey(std::string_view k) {
    return IsTrimmed(k) && !HasLineBreakOrNul(k) && k.find('=') == k.npos && k.front() != '[';
}

}  // namespace

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {}

std::string SettingsStore::Read(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    IniDocument doc = Load(path_);
    const std::string* value = FindValue(doc, section, key);
    // The fallback goes through the same cut as a stored value.
    return GbkCutToBytes(value != nullptr ? std::string_view(*value) : fallback,
                         settings::kValueBytes);
}

bool SettingsStore::ReadFlag(std::string_view section, std::string_view key) const {
    return Read(section, key) == "1";
}

bool SettingsStore::Write(std::string_view section, std::string_view key, std::string_view value) {
    if (!ValidSection(section) || !ValidKey(key) || HasLineBreakOrNul(value)) return false;
    std::lock_guard lock(WriteLock());
    IniDocument doc;
    if (!LoadForWrite(path_, doc)) return false;
    SetValue(doc, section, key, value);
    return Store(path_, doc);
}

bool SettingsStore::WriteSetting(std::string_view key, std::string_view value) {
    return Write(settings::kSetting, key, value);
}

std::vector<std::pair<std::string, std::string>> SettingsStore::ReadSection(
    std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> result;
    IniDocument doc = Load(path_);
    const IniSection* found = FindSection(doc, section);
    if (found == nullptr) return result;
    // The platform lists "key=value\0" entries and a final "\0" in the buffer; an entry that
    // does not fit is left out whole.
    size_t used = 1;
    for (const IniLine& line : found->lines) {
        if (!line.isPair) continue;
        size_t size = GbkByteLength(line.key) + 1 + GbkByteLength(line.value) + 1;
        // The first entry that does not fit ends the list; later, smaller entries are not tried.
        if (used + size > settings::kSectionBytes) break;
        used += size;
        result.emplace_back(line.key, line.value);
    }
    return result;
}

bool SettingsStore::DeleteSection(std::string_view section) {
    std::lock_guard lock(WriteLock());
    IniDocument doc;
    if (!LoadForWrite(path_, doc)) return false;
    // No such section: there is nothing to write, and the call still succeeds.
    if (!RemoveSection(doc, section)) return true;
    return Store(path_, doc);
}

std::vector<std::string> SettingsStore::ReadSectionLines(std::string_view section) const {
    std::vector<std::string> result;
    IniDocument doc = Load(path_);
    const IniSection* found = FindSection(doc, section);
    if (found == nullptr) return result;
    size_t used = 1;
    for (const IniLine& line : found->lines) {
        // Any other line is trimmed of spaces and tabs first, so an indented ";" comment is
        // skipped as well.
        std::string text = line.isPair ? line.key + "=" + line.value : TrimBlanks(line.raw);
        if (text.empty() || text.front() == ';') continue;  // blanks and comments
        size_t size = GbkByteLength(text) + 1;
        if (used + size > settings::kSectionBytes) break;
        used += size;
        result.push_back(std::move(text));
    }
    return result;
}

bool SettingsStore::ReplaceSection(std::string_view section,
                                   const std::vector<std::pair<std::string, std::string>>& pairs) {
    if (!ValidSection(section)) return false;
    for (const auto& [key, value] : pairs) {
        if (!ValidKey(key) || HasLineBreakOrNul(value)) return false;
    }
    std::lock_guard lock(WriteLock());
    IniDocument doc;
    if (!LoadForWrite(path_, doc)) return false;
    // The old section, wherever it stood, is removed, and the new one is appended at the end of
    // the document.
    RemoveSection(doc, section);
    IniSection& fresh = doc.sections.emplace_back(IniSection{true, std::string(section), {}});
    for (const auto& [key, value] : pairs) {
        // Values are trimmed of spaces and tabs before storing; keys were already checked to be
        // trimmed.
        fresh.lines.push_back(IniLine{true, key, TrimBlanks(value), {}});
    }
    return Store(path_, doc);
}

int SettingsStore::ReadNumber(std::string_view section, std::string_view key, int fallback) const {
    // The fallback travels as text and is parsed back, so a missing key yields exactly fallback.
    return CAtoi(Read(section, key, std::to_string(fallback)));
}

long SettingsStore::ReadColor(std::string_view key, long fallback) const {
    std::string value = Read(settings::kSetting, key);
    // Unlike ReadNumber, a key present with an empty value also takes the fallback.
    return value.empty() ? fallback : CAtol(value);
}

bool SettingsStore::AutoLoginOn() const {
    std::string value = Read(settings::kUserInfo, settings::kAutoLogin);
    return !value.empty() && value != "0";
}

std::string SettingsStore::ToggleSetting(std::string_view key) {
    // Example: a missing key reads "0" and becomes "1"; "2" stays "2" and is written back as it
    // is.
    std::string value = Read(settings::kSetting, key, "0");
    if (value == "0") {
        value = "1";
    } else if (value == "1") {
        value = "0";
    }
    WriteSetting(key, value);
    return value;
}

}  // namespace velkor
