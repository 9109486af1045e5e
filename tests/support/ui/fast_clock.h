#pragma once
// The lists' real pauses, fifty times shorter: new notices drift in over half a second
// instead of 25 s, with the same stop behaviour.

#include <chrono>

#include "board/feed_runtime.h"

namespace velkor::testing_support {

class FastClock : public StopClock {
  public:
    bool Sleep(std::chrono::milliseconds duration) override {
        return StopClock::Sleep(duration / 50);
    }
};

}  // namespace velkor::testing_support
