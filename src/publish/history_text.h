#pragma once
// How the history window shows a published notice.

#include <string>
#include <string_view>

namespace velkor {

inline constexpr size_t kHistoryTextChars = 39;

// The content, prefixed "[已成交]" when dealt, cut to its first 39 characters.
std::string HistoryDisplayText(std::string_view content, bool dealt);

// The line "使用" hands to the composer: type "1" is 散货, every other code 货源.
std::string HistoryUseLine(std::string_view typeCode, std::string_view content);

}  // namespace velkor
