#pragma once
// Server time: seconds since the epoch, shown in local time as the board writes it.

#include <cstdint>
#include <string>

namespace velkor::server {

int64_t NowSeconds();

// "2012-03-07 09:05:02" in local time.
std::string FormatLocalTime(int64_t seconds);

// The first second of the local day that holds `seconds`.
int64_t StartOfLocalDay(int64_t seconds);

}  // namespace velkor::server
