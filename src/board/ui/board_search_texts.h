#pragma once
// BoardSearchTexts: what the instant filter searches in each filled board row (the notice's
// text and its start city), case-folded once when the row is written and kept back to back in
// one buffer, so that a keystroke reads one contiguous block instead of a string per row and
// compares characters without folding them again.

#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

class BoardSearchTexts {
  public:
    // Appends text with every character in its case-folded form (the form case-insensitive
    // comparison uses); the length stays the same.
    static void AppendFolded(QStringView text, std::u16string& out);
    // The searched text of content and start city: both folded, a line break between them so
    // that no word matches across the two.
    static std::u16string Searched(QStringView content, QStringView startCity);

    // Sets the texts of one stored row (an index that stays with the row's data).
    void Set(std::uint32_t slot, QStringView content, QStringView startCity);
    // A row's searched text; empty for a slot never set. Valid until the next Set or Clear.
    std::u16string_view Text(std::uint32_t slot) const {
        if (slot >= spans_.size()) return {};
        const Span& span = spans_[slot];
        return std::u16string_view(buffer_.data() + span.begin, span.size);
    }
    void Clear();

  private:
    struct Span {
        std::size_t begin = 0;
        std::uint32_t size = 0;
    };
    void Compact();

    std::u16string buffer_;
    std::vector<Span> spans_;
    std::size_t dead_ = 0;  // characters of replaced texts still in buffer_
};

// Whether word occurs in text (both folded alike).
bool ContainsWord(std::u16string_view text, std::u16string_view word);

}  // namespace velkor
