#pragma once
// Local time as the texts the board and the history show.

#include <ctime>
#include <string>

namespace velkor {

// Kind 0 "date time", 1 date only, 2 time only; date "Y-M-D" without leading zeros, time
// "H:MM:SS" (hour without a leading zero): 2012-3-7 9:05:02.
std::string FormatNow(int kind);
std::string FormatTime(int kind, const std::tm& local);

}  // namespace velkor
