#include "model/settings_store.h"

#include <sys/stat.h>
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
    static std::mutex lock;
    return lock;
}

// A file whose owner took away the write permission is not replaced behind their back.
bool MayReplace(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return errno == ENOENT;
    return (st.st_mode & S_IWUSR) != 0 && access(path.c_str(), W_OK) == 0;
}

bool HasLineBreakOrNul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool IsTrimmed(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return !s.empty() && !blank(s.front()) && !blank(s.back());
}

std::string TrimBlanks(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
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

struct SettingsStore::Loaded {
    FileState state = FileState::Missing;
    FileIdentity identity;
    IniDocument doc;
    bool utf8 = false;  // names and values in the file are UTF-8, not GBK

    std::string Encode(std::string_view text) const {
        return utf8 ? std::string(text) : Utf8ToGbk(text);
    }
    std::string Decode(std::string_view bytes) const {
        return utf8 && IsValidUtf8(bytes) ? std::string(bytes) : GbkToUtf8(bytes);
    }
};

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {}

SettingsStore::~SettingsStore() = default;

std::shared_ptr<const SettingsStore::Loaded> SettingsStore::Load() const {
    const FileIdentity now = IdentifyFile(path_);
    {
        std::lock_guard lock(cacheMutex_);
        if (cache_ && cache_->identity == now) return cache_;
    }
    auto fresh = std::make_shared<Loaded>();
    std::string bytes;
    switch (ReadFileUpTo(path_, kMaxFileBytes, bytes, fresh->identity)) {
        case ReadStatus::Ok:
            fresh->state = FileState::Ok;
            fresh->utf8 = IsUtf8SettingsText(bytes);
            fresh->doc = ParseIni(bytes);
            break;
        case ReadStatus::Missing:
            fresh->state = FileState::Missing;
            fresh->doc = ParseIni({});
            break;
        case ReadStatus::TooLarge:
            fresh->state = FileState::TooLarge;
            break;
        case ReadStatus::Failed:
            fresh->state = FileState::Unreadable;
            break;
    }
    std::lock_guard lock(cacheMutex_);
    // A file that could not be read is looked at again next time.
    if (fresh->state == FileState::Ok || fresh->state == FileState::Missing ||
        fresh->state == FileState::TooLarge) {
        cache_ = fresh;
    }
    return fresh;
}

SettingsStore::FileState SettingsStore::State() const { return Load()->state; }

template <class Edit>
bool SettingsStore::Rewrite(Edit edit) {
    std::lock_guard lock(WriteLock());
    std::shared_ptr<const Loaded> loaded = Load();
    if (loaded->state != FileState::Ok && loaded->state != FileState::Missing) return false;
    if (!MayReplace(path_)) return false;
    auto next = std::make_shared<Loaded>(*loaded);
    if (!edit(*next)) return true;
    if (!WriteFileAtomically(path_, SerializeIni(next->doc), 0600)) return false;
    next->state = FileState::Ok;
    next->identity = IdentifyFile(path_);
    std::lock_guard cache(cacheMutex_);
    cache_ = std::move(next);
    return true;
}

std::string SettingsStore::Read(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    std::shared_ptr<const Loaded> loaded = Load();
    const std::string* value = FindValue(loaded->doc, loaded->Encode(section), loaded->Encode(key));
    return GbkCutToBytes(value != nullptr ? loaded->Decode(*value) : std::string(fallback),
                         settings::kValueBytes);
}

bool SettingsStore::ReadFlag(std::string_view section, std::string_view key) const {
    return Read(section, key) == "1";
}

bool SettingsStore::Write(std::string_view section, std::string_view key, std::string_view value) {
    if (!ValidSection(section) || !ValidKey(key) || HasLineBreakOrNul(value)) return false;
    return Rewrite([&](Loaded& file) {
        SetValue(file.doc, file.Encode(section), file.Encode(key), file.Encode(value));
        return true;
    });
}

bool SettingsStore::WriteSetting(std::string_view key, std::string_view value) {
    return Write(settings::kSetting, key, value);
}

std::vector<std::pair<std::string, std::string>> SettingsStore::ReadSection(
    std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> result;
    std::shared_ptr<const Loaded> loaded = Load();
    const IniSection* found = FindSection(loaded->doc, loaded->Encode(section));
    if (found == nullptr) return result;
    // The platform lists "key=value\0" entries and a final "\0" in the buffer; an entry that
    // does not fit is left out whole.
    size_t used = 1;
    for (const IniLine& line : found->lines) {
        if (!line.isPair) continue;
        std::string key = loaded->Decode(line.key), value = loaded->Decode(line.value);
        size_t size = GbkByteLength(key) + 1 + GbkByteLength(value) + 1;
        if (used + size > settings::kSectionBytes) break;
        used += size;
        result.emplace_back(std::move(key), std::move(value));
    }
    return result;
}

bool SettingsStore::DeleteSection(std::string_view section) {
    return Rewrite([&](Loaded& file) { return RemoveSection(file.doc, file.Encode(section)); });
}

std::vector<std::string> SettingsStore::ReadSectionLines(std::string_view section) const {
    std::vector<std::string> result;
    std::shared_ptr<const Loaded> loaded = Load();
    const IniSection* found = FindSection(loaded->doc, loaded->Encode(section));
    if (found == nullptr) return result;
    size_t used = 1;
    for (const IniLine& line : found->lines) {
        std::string text = line.isPair ? loaded->Decode(line.key) + "=" + loaded->Decode(line.value)
                                       : TrimBlanks(loaded->Decode(line.raw));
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
    return Rewrite([&](Loaded& file) {
        std::vector<std::pair<std::string, std::string>> encoded;
        for (const auto& [key, value] : pairs)
            encoded.emplace_back(file.Encode(key), file.Encode(TrimBlanks(value)));
        RemoveSection(file.doc, file.Encode(section));
        AppendSection(file.doc, file.Encode(section), encoded);
        return true;
    });
}

int SettingsStore::ReadNumber(std::string_view section, std::string_view key, int fallback) const {
    return CAtoi(Read(section, key, std::to_string(fallback)));
}

long SettingsStore::ReadColor(std::string_view key, long fallback) const {
    std::string value = Read(settings::kSetting, key);
    return value.empty() ? fallback : CAtol(value);
}

bool SettingsStore::AutoLoginOn() const {
    std::string value = Read(settings::kUserInfo, settings::kAutoLogin);
    return !value.empty() && value != "0";
}

std::string SettingsStore::ToggleSetting(std::string_view key) {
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
