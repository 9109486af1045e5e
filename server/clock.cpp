#include "clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace velkor::server {

int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string FormatLocalTime(int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    tm local{};
    localtime_r(&t, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

namespace {

int64_t ComputeStartOfLocalDay(int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    tm local{};
    localtime_r(&t, &local);
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&local));
}

}  // namespace

int64_t StartOfLocalDay(int64_t seconds) {
    // Every publication asks for today's start; the time zone conversion behind it is costly,
    // so each thread keeps the last day it saw.
    thread_local int64_t dayStart = 0, nextDayStart = 0;
    if (seconds >= dayStart && seconds < nextDayStart) return dayStart;
    int64_t start = ComputeStartOfLocalDay(seconds);
    dayStart = start;
    nextDayStart = ComputeStartOfLocalDay(start + 36 * 3600);
    if (nextDayStart <= start) nextDayStart = start;  // an odd zone: no caching
    return start;
}

}  // namespace velkor::server
