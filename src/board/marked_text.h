#pragma once
// Reading the display text's colour marks for the painter. Every run of the display text
// starts with a mark character ("η", "Ψ", "Θ", "δ", "Ξ") and ends with "§"; marks switch the
// colour and are never drawn. "Ξ" remembers the colour current before it, "§" goes back to
// the colour remembered at the last "Ξ" (the cell's text colour before any "Ξ").

#include <cstddef>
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

// Maximal runs of one colour, for a painter that draws run by run.
struct MarkedRun {
    MarkColour colour;
    std::string_view text;
};
std::vector<MarkedRun> SplitMarkedText(std::string_view text);

}  // namespace velkor
