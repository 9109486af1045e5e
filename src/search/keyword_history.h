#pragma once
// The keywords the member typed, shared by the quick-search bar and both search forms:
// distinct texts, oldest first, mirrored in the settings file's section "Keywords" under the
// keys "100".."109", "110", "111", ... Keyword boxes list them newest first, then an empty
// entry and "清除历史记录...".
//
// UI thread only (the boxes it feeds live there).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

class SettingsStore;

inline constexpr std::string_view kClearHistoryEntry = "清除历史记录...";

// The settings key of entry i (from 0): "10" and the digit for one digit, else "1" and the
// decimal digits ("100".."109", "110".."199", "1100", ...).
std::string KeywordKey(std::size_t index);

class KeywordHistory {
  public:
    explicit KeywordHistory(SettingsStore& settings) : settings_(settings) {}

    // Reads the section in file order and appends each value not yet held; "Error" and
    // empty values are skipped, a line without "=" counts as its whole text.
    void Load();
    // Appends a new keyword and writes the whole section again in list order (one
    // replacement of the file). A keyword already held changes nothing, neither the order
    // nor the file: false. Blanks around the text are dropped, as the file would drop them.
    bool Add(std::string_view keyword);
    // Empties the list and removes the section.
    void Clear();

    const std::vector<std::string>& Entries() const { return entries_; }
    // What every keyword box lists: newest first, "", "清除历史记录...".
    std::vector<std::string> BoxEntries() const;

  private:
    bool Holds(std::string_view text) const;

    SettingsStore& settings_;
    std::vector<std::string> entries_;
};

}  // namespace velkor
