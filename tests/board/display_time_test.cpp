#include "board/display_time.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

TEST(FormatDisplayTime, HourAndMinuteOfThePublicationTime) {
    const struct {
        const char* received;
        const char* shown;
    } cases[] = {
        {"2012-03-07 09:05:02", "9:05"},   // minute below 10 keeps its zero, hour loses it
        {"2012-03-07 14:30:00", "14:30"},
        {"2012/3/7 0:00:59", "0:00"},      // "/" in the date
        {"2012-03-07 23:10", "23:10"},     // no seconds
        {"2012-03-07 7:9:1", "7:09"},
        // Nothing readable: shown as received instead of a made-up 0:00.
        {"", ""},
        {"yesterday", "yesterday"},
        {"2012-03-07", "2012-03-07"},
        {"2012-03-07 -1:05:00", "2012-03-07 -1:05:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDisplayTime(c.received), c.shown) << c.received;
}

}  // namespace
}  // namespace velkor
