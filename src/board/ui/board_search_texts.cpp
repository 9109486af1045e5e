/*
 * Keeps each row's searched text, case-folded once, in one shared buffer addressed by slot. Set
 * writes in place when the length matches and otherwise appends, counting the old span as dead.
 * Compact rebuilds the buffer from the live spans once dead characters dominate. ContainsWord
 * scans a folded text for a folded word.
 */
#include "board/ui/board_search_texts.h"

#include <QChar>
#include <algorithm>

namespace velkor {

namespace {

// Replaced texts are dropped once they are more than half the buffer and at least this long.
constexpr std::size_t kCompactAbove = 1 << 16;

}  // namespace

void BoardSearchTexts::AppendFolded(QStringView text, std::u16string& out) {
    const char16_t* const data = text.utf16();
    const qsizetype size = text.size();
    out.reserve(out.size() + static_cast<std::size_t>(size));
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = data[i];
        // ASCII fast path: only A–Z change, by adding 32, e.g. 'A' (0x41) becomes 'a' (0x61).
        if (unit < 0x80) {
            out.push_back(unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit);
            continue;
        }
        // A valid surrogate pair folds as one code point; ++i then skips its low half.
        if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(data[i + 1])) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(unit, data[i + 1]));
            if (QChar::requiresSurrogates(folded)) {
                out.push_back(QChar::highSurrogate(folded));
                out.push_back(QChar::lowSurrogate(folded));
            } else {  // no folding leaves its plane; kept as it is should one ever do
                out.push_back(unit);
                out.push_back(data[i + 1]);
            }
            ++i;
            continue;
        }
        // A single unit, an unpaired surrogate included, folds alone; if its folded form would
        // need a pair, the unit stays, so each input unit gives exactly one output unit.
        const char32_t folded = QChar::toCaseFolded(char32_t(unit));
        out.push_back(QChar::requiresSurrogates(folded) ? unit : static_cast<char16_t>(folded));
    }
}

std::u16string BoardSearchTexts::Searched(QStringView content, QStringView startCity) {
    std::u16string out;
    out.reserve(static_cast<std::size_t>(content.size() + 1 + startCity.size()));
    AppendFolded(content, out);
    out.push_back(u'\n');
    AppendFolded(startCity, out);
    return out;
}

void BoardSearchTexts::Set(std::uint32_t slot, QStringView content, QStringView startCity) {
    // Slots grow on demand; slots skipped over stay empty spans.
    if (slot >= spans_.size()) spans_.resize(static_cast<std::size_t>(slot) + 1);
    Span& span = spans_[slot];
    const std::size_t size = static_cast<std::size_t>(content.size() + 1 + startCity.size());
    // Folding keeps the length, so the unfolded size equals the stored size; size > 0 excludes
    // slots never set.
    if (size == span.size && span.size > 0) {
        // The same length (a rewrite of the same notice, usually): in place.
        std::u16string text = Searched(content, startCity);
        std::copy(text.begin(), text.end(),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(span.begin));
        return;
    }
    // The old span becomes dead space; a fresh slot adds 0.
    dead_ += span.size;
    span.begin = buffer_.size();
    AppendFolded(content, buffer_);
    buffer_.push_back(u'\n');
    AppendFolded(startCity, buffer_);
    span.size = static_cast<std::uint32_t>(buffer_.size() - span.begin);
    // Both limits must hold: 70000 dead in a 100000-unit buffer compacts, while 70000 dead in
    // 200000 units does not.
    if (dead_ > kCompactAbove && dead_ > buffer_.size() / 2) Compact();
}

void BoardSearchTexts::Compact() {
    std::u16string kept;
    kept.reserve(buffer_.size() - dead_);
    for (Span& span : spans_) {
        const std::size_t begin = kept.size();
        // Spans are copied in slot order; unset slots copy nothing.
        kept.append(buffer_, span.begin, span.size);
        span.begin = begin;
    }
    buffer_ = std::move(kept);
    dead_ = 0;
}

void BoardSearchTexts::Clear() {
    buffer_.clear();
    buffer_.shrink_to_fit();
    spans_.clear();
    spans_.shrink_to_fit();
    dead_ = 0;
}

bool ContainsWord(std::u16string_view text, std::u16string_view word) {
    // An empty word matches any text.
    if (word.empty()) return true;
    if (word.size() > text.size()) return false;
    const char16_t first = word.front();
    const char16_t* at = text.data();
    // The last place the word can start.
    const char16_t* const last = text.data() + (text.size() - word.size());
    const std::u16string_view rest = word.substr(1);
    while (at <= last) {
        // Jumps to the next occurrence of the word's first unit, then compares only the rest.
        at = std::find(at, last + 1, first);
        if (at > last) return false;
        if (std::u16string_view(at + 1, rest.size()) == rest) return true;
        ++at;
    }
    return false;
}

}  // namespace velkor
