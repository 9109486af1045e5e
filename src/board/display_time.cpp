/*
 * Reduces a publication time to hour and minute. Slashes are turned into dashes so that either
 * date separator parses.
 */
#include "board/display_time.h"

#include <algorithm>
#include <cstdio>

namespace velkor {

std::string FormatDisplayTime(std::string_view publishTime) {
    std::string text(publishTime);
    std::replace(text.begin(), text.end(), '/', '-');
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const int read = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour,
                                 &minute, &second);
    // The date, hour and minute must all be read; the seconds are optional.
    if (read < 5 || hour < 0 || minute < 0) return std::string(publishTime);
    char out[32];
    // The minute is padded to two digits: hour 9, minute 5 gives "9:05".
    std::snprintf(out, sizeof out, minute > 9 ? "%d:%d" : "%d:0%d", hour, minute);
    return out;
}

}  // namespace velkor
