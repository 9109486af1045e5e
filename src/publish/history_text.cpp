#include "publish/history_text.h"

namespace velkor {

std::string HistoryDisplayText(std::string_view content, bool dealt) {
    std::string text = dealt ? "[已成交]" + std::string(content) : std::string(content);
    // Count UTF-8 characters: a lead byte starts one, continuation bytes (10xxxxxx) do not.
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars == kHistoryTextChars) return text.substr(0, i);
        ++chars;
    }
    return text;
}

std::string HistoryUseLine(std::string_view typeCode, std::string_view content) {
    return std::string(typeCode == "1" ? "散货" : "货源") + "：" + std::string(content);
}

}  // namespace velkor
