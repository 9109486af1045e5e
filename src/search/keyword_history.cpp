/*
 * Keeps the typed keywords as distinct strings in insertion order, loaded once from the settings
 * section and rewritten whole on every successful Add. Holds is a linear search used by both Load
 * and Add to keep duplicates out, and BoxEntries turns the list into the box order.
 */
#include "search/keyword_history.h"

#include <algorithm>
#include <utility>

#include "model/settings_store.h"
#include "wire/protocol.h"

namespace velkor {
namespace {

std::string_view TrimBlanks(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string KeywordKey(std::size_t index) {
    const std::string digits = std::to_string(index);
    // Index 3 gives "103", index 12 gives "112" and index 100 gives "1100", so the ten one-digit
    // keys sort before the two-digit ones.
    return (index < 10 ? "10" : "1") + digits;
}

void KeywordHistory::Load() {
    for (const std::string& line : settings_.ReadSectionLines(settings::kKeywords)) {
        const std::size_t eq = line.find('=');
        std::string_view value = line;
        // Only the text after the first "=" is kept, so a value may itself contain "=".
        if (eq != std::string::npos) value.remove_prefix(eq + 1);
        if (value.empty() || value == reply::kError || Holds(value)) continue;
        entries_.emplace_back(value);
    }
}

bool KeywordHistory::Add(std::string_view keyword) {
    // Only spaces and tabs are trimmed; "  abc\t" is stored as "abc".
    keyword = TrimBlanks(keyword);
    if (keyword.empty() || Holds(keyword)) return false;
    entries_.emplace_back(keyword);
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.reserve(entries_.size());
    // Keys follow list positions, so the section always reads "100", "101", ... with no gaps.
    for (std::size_t i = 0; i < entries_.size(); ++i)
        pairs.emplace_back(KeywordKey(i), entries_[i]);
    settings_.ReplaceSection(settings::kKeywords, pairs);
    return true;
}

void KeywordHistory::Clear() {
    entries_.clear();
    settings_.DeleteSection(settings::kKeywords);
}

std::vector<std::string> KeywordHistory::BoxEntries() const {
    // Reversed copy, so the newest keyword comes first, followed by the empty entry and the clear
    // entry.
    std::vector<std::string> box(entries_.rbegin(), entries_.rend());
    box.emplace_back();
    box.emplace_back(kClearHistoryEntry);
    return box;
}

bool KeywordHistory::Holds(std::string_view text) const {
    return std::find(entries_.begin(), entries_.end(), text) != entries_.end();
}

}  // namespace velkor
