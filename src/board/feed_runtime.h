#pragma once
// The real clock of the board feed: pauses that a stop request ends at once.

#include <functional>

#include "board/feed_ports.h"
#include "platform/stoppable_pause.h"

namespace velkor {

class StopClock : public FeedClock {
  public:
    // The local time of records that arrive without one: FormatNow kind 0 unless a test
    // gives its own.
    StopClock();
    explicit StopClock(std::function<std::string()> nowText);

    bool Sleep(std::chrono::milliseconds duration) override;
    void RequestStop() override;
    bool Stopping() const override;
    std::string NowText() override;

  private:
    std::function<std::string()> nowText_;
    StoppablePause pause_;
};

}  // namespace velkor
