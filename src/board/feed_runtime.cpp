/*
 * Implements the board feed's clock: sleeps, stop requests and the stop check all go to one
 * StoppablePause, so a stop request ends a pause in progress, and the time text comes from a
 * replaceable function.
 */
#include "board/feed_runtime.h"

#include <utility>

#include "platform/clock_text.h"

namespace velkor {

StopClock::StopClock() : nowText_([] { return FormatNow(0); }) {}

StopClock::StopClock(std::function<std::string()> nowText) : nowText_(std::move(nowText)) {}

bool StopClock::Sleep(std::chrono::milliseconds duration) { return pause_.Pause(duration); }

void StopClock::RequestStop() { pause_.RequestStop(); }

bool StopClock::Stopping() const { return pause_.Stopping(); }

// An empty function gives an empty text instead of a call on nothing.
std::string StopClock::NowText() { return nowText_ ? nowText_() : std::string(); }

}  // namespace velkor
