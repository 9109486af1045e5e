/*
 * Formats a broken-down local time as date, time or both, and FormatNow feeds it the current local
 * time.
 */
#include "platform/clock_text.h"

namespace velkor {
namespace {

// Only values below 10 get a leading zero: 5 gives "05" and 42 stays "42".
std::string PaddedTwo(int value) {
    return value < 10 ? "0" + std::to_string(value) : std::to_string(value);
}

}  // namespace

std::string FormatTime(int kind, const std::tm& t) {
    std::string date = std::to_string(t.tm_year + 1900) + "-" + std::to_string(t.tm_mon + 1) + "-" +
                       std::to_string(t.tm_mday);
    std::string time =
        std::to_string(t.tm_hour) + ":" + PaddedTwo(t.tm_min) + ":" + PaddedTwo(t.tm_sec);
    switch (kind) {
        case 0:
            return date + " " + time;
        case 1:
            return date;
        case 2:
            return time;
        // Any other kind gives an empty string.
        default:
            return {};
    }
}

std::string FormatNow(int kind) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's struct instead of a shared static buffer.
    localtime_r(&now, &local);
    return FormatTime(kind, local);
}

}  // namespace velkor
