#pragma once
// The time a board row shows: hour and minute of the notice's publication time.

#include <string>
#include <string_view>

namespace velkor {

// "2012-03-07 09:05:02" (or with "/" in the date) -> "9:05"; "14:30:00" minutes above 9 as
// they are ("14:30"). A text without a readable date, hour and minute is shown unchanged
// rather than as an invented time.
std::string FormatDisplayTime(std::string_view publishTime);

}  // namespace velkor
