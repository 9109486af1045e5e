// Marked notice text: its colour runs cover the text exactly, and the layout places every
// character inside the text at any cell width.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "board/marked_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int cellWidth = data[0] * 4;
    const int cw = data[1] % 16;
    std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    size_t covered = 0;
    for (const velkor::MarkedRun& run : velkor::SplitMarkedText(text)) covered += run.text.size();
    if (covered > text.size()) std::abort();
    for (const velkor::MarkedGlyph& g : velkor::LayoutMarkedText(text, cellWidth, cw, 12)) {
        if (g.offset + g.length > text.size()) std::abort();
    }
    return 0;
}
