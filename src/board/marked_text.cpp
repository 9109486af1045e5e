/*
 * Turns display text that carries colour mark characters into drawn characters with their colours
 * and positions. One walker reads the text one UTF-8 character at a time, keeps the current and
 * the remembered colour, and reports each character that is not a mark. The fixed-cell layout, the
 * width-based wrapper and the run splitter each give it a different callback. Marks are consumed
 * and never reported, so glyph offsets skip over them.
 */
#include "board/marked_text.h"

#include <algorithm>

namespace velkor {
namespace {

// Length of the UTF-8 character that starts with byte c (a stray byte counts as one).
std::size_t Utf8Length(unsigned char c) {
    // Lead bytes F0–F7 start four bytes, E0–EF three and C0–DF two. Bytes F8 and above count as
    // one, as does a continuation byte 80–BF met on its own.
    if (c >= 0xF0 && c < 0xF8) return 4;
    if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
    if (c >= 0xC0) return 2;
    return 1;
}

enum class Mark { None, Notice, Accent, Region, Time, Alert, End };

Mark MarkOf(std::string_view ch) {
    if (ch == "η") return Mark::Notice;
    if (ch == "Ψ") return Mark::Accent;
    if (ch == "Θ") return Mark::Region;
    if (ch == "δ") return Mark::Time;
    if (ch == "Ξ") return Mark::Alert;
    if (ch == "§") return Mark::End;
    return Mark::None;
}

// Walks the text, calling draw(offset, length, colour) for every character that is drawn.
template <typename Draw>
void WalkMarkedText(std::string_view text, Draw&& draw) {
    MarkColour current = MarkColour::CellText;
    MarkColour remembered = MarkColour::CellText;
    for (std::size_t i = 0; i < text.size();) {
        // The clamp keeps a character cut off at the end of the text inside the text. Such a
        // truncated piece matches no mark, so it is drawn.
        std::size_t len =
            std::min(Utf8Length(static_cast<unsigned char>(text[i])), text.size() - i);
        switch (MarkOf(text.substr(i, len))) {
            case Mark::Notice:
                current = MarkColour::CellText;
                break;
            case Mark::Accent:
                current = MarkColour::Accent;
                break;
            case Mark::Region:
                current = MarkColour::Region;
                break;
            case Mark::Time:
                current = MarkColour::Time;
                break;
            case Mark::Alert:
                // Only one colour is remembered: a second "Ξ" before "§" stores Alert, so that "§"
                // goes back to Alert.
                remembered = current;
                current = MarkColour::Alert;
                break;
            case Mark::End:
                current = remembered;
                break;
            case Mark::None:
                draw(i, len, current);
                break;
        }
        i += len;
    }
}

}  // namespace

std::optional<Rgb> MarkRgb(MarkColour colour) {
    switch (colour) {
        case MarkColour::Accent:
            return Rgb{132, 0, 0};
        case MarkColour::Region:
            return Rgb{0, 130, 132};
        case MarkColour::Time:
            return Rgb{102, 102, 102};
        case MarkColour::Alert:
            return Rgb{255, 0, 0};
        case MarkColour::CellText:
            break;
    }
    return std::nullopt;
}

std::vector<MarkedGlyph> LayoutMarkedText(std::string_view text, int cellWidth, int cw, int ch) {
    std::vector<MarkedGlyph> glyphs;
    glyphs.reserve(text.size() / 2);
    int x = 0, y = 0;
    WalkMarkedText(text, [&](std::size_t offset, std::size_t len, MarkColour colour) {
        glyphs.push_back({offset, len, colour, x, y});
        // Everything beyond ASCII is one two-byte character in GBK.
        x += len == 1 ? cw : 2 * cw;
        if (x > cellWidth - 2 * cw) {
            x = 0;
            y += 2 * cw + ch / 6;
        }
    });
    return glyphs;
}

std::vector<MarkedGlyph> WrapMarkedText(std::string_view text, double lineWidth,
                                        const std::function<double(std::string_view)>& advance) {
    std::vector<MarkedGlyph> glyphs;
    std::vector<double> widths;
    glyphs.reserve(text.size() / 2);
    WalkMarkedText(text, [&](std::size_t offset, std::size_t len, MarkColour colour) {
        glyphs.push_back({offset, len, colour, 0, 0});
        widths.push_back(advance(text.substr(offset, len)));
    });
    // Printable ASCII other than the space makes up words; multi-byte characters never do.
    auto isWordByte = [&](std::size_t i) {
        if (glyphs[i].length != 1) return false;
        const unsigned char c = static_cast<unsigned char>(text[glyphs[i].offset]);
        return c > 0x20 && c < 0x7F;
    };
    auto isBlank = [&](std::size_t i) {
        return glyphs[i].length == 1 && static_cast<unsigned char>(text[glyphs[i].offset]) <= 0x20;
    };
    double x = 0;
    int line = 0;
    for (std::size_t i = 0; i < glyphs.size();) {
        // The piece [i, end): the whole time, a word of ASCII characters, or one character.
        std::size_t end = i + 1;
        // A time piece runs over consecutive non-blank Time glyphs, so "14:30" stays whole. A word
        // of another colour stops at the first Time glyph.
        if (glyphs[i].colour == MarkColour::Time && !isBlank(i)) {
            while (end < glyphs.size() && glyphs[end].colour == MarkColour::Time && !isBlank(end))
                ++end;
        } else if (isWordByte(i)) {
            while (end < glyphs.size() && isWordByte(end) && glyphs[end].colour != MarkColour::Time)
                ++end;
        }
        double width = 0;
        for (std::size_t k = i; k < end; ++k) width += widths[k];
        const bool blank = end == i + 1 && isBlank(i);
        // The whole piece moves to a new line when it would overflow a line that already holds
        // something. A lone blank stays where it is, even past the edge.
        if (x > 0 && x + width > lineWidth && !blank) {
            x = 0;
            ++line;
        }
        for (std::size_t k = i; k < end; ++k) {
            // Only a piece longer than a whole line breaks inside.
            if (x > 0 && x + widths[k] > lineWidth && width > lineWidth) {
                x = 0;
                ++line;
            }
            // The position is truncated to whole pixels, while x keeps summing the fractional
            // widths.
            glyphs[k].x = static_cast<int>(x);
            glyphs[k].y = line;
            x += widths[k];
        }
        i = end;
    }
    return glyphs;
}

std::vector<MarkedRun> SplitMarkedText(std::string_view text) {
    std::vector<MarkedRun> runs;
    std::size_t runStart = 0, runEnd = 0;
    WalkMarkedText(text, [&](std::size_t offset, std::size_t len, MarkColour colour) {
        // The last run grows only when the colour matches and the character directly follows it. A
        // mark between two characters of the same colour leaves a gap in the offsets and so starts
        // a new run.
        if (!runs.empty() && runs.back().colour == colour && offset == runEnd) {
            runs.back().text = text.substr(runStart, offset + len - runStart);
        } else {
            runStart = offset;
            runs.push_back({colour, text.substr(offset, len)});
        }
        runEnd = offset + len;
    });
    return runs;
}

}  // namespace velkor
