#pragma once
// Reading the display text's colour marks for the painter. Every run of the display text
// starts with a mark character ("η", "Ψ", "Θ", "δ", "Ξ") and ends with "§"; marks switch the
// colour and are never drawn. "Ξ" remembers the colour current before it, "§" goes back to
// the colour remembered at the last "Ξ" (the cell's text colour before any "Ξ").

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "board/row_text.h"

namespace velkor {

enum class MarkColour {
    CellText,  // "η": the cell's text colour (FontColorZorvan)
    Accent,    // "Ψ": type name, telephone, QQ, hidden-contact hint
    Region,    // "Θ": region code, second contact
    Time,      // "δ": the display time
    Alert,     // "Ξ": dealt and deleted texts
};

// The fixed colour of a mark; nullopt for the cell's own text colour.
std::optional<Rgb> MarkRgb(MarkColour colour);

// One drawn character: its bytes in the text, its colour and its place relative to the
// cell's top-left corner.
struct MarkedGlyph {
    std::size_t offset;
    std::size_t length;
    MarkColour colour;
    int x;
    int y;
};

// Places the characters the way the board draws them: measure "1" as cw x ch; a one-byte
// character advances cw, a two-byte (GBK) character 2 x cw; once the position passes the
// cell's width minus 2 x cw, the next character starts a new line 2 x cw + ch / 6 lower.
std::vector<MarkedGlyph> LayoutMarkedText(std::string_view text, int cellWidth, int cw, int ch);

// Places the characters by their real widths (advance gives a drawn character's width in
// pixels) on lines of at most lineWidth: a line ends where the next piece no longer fits. A
// piece is the time (never split), a run of ASCII characters without blanks (a telephone
// number, "Tel:021-1234"), split only when longer than a whole line, or any other single
// character. Blanks never start a new line. y is the line's index; the painter spaces them.
std::vector<MarkedGlyph> WrapMarkedText(std::string_view text, double lineWidth,
                                        const std::function<double(std::string_view)>& advance);

// Maximal runs of one colour, for a painter that draws run by run.
struct MarkedRun {
    MarkColour colour;
    std::string_view text;
};
std::vector<MarkedRun> SplitMarkedText(std::string_view text);

}  // namespace velkor
