#pragma once
// Pauses of the session logic go through Sleeper, so tests run them instantly and an owner
// that goes away can cut a pause short instead of waiting out a plain sleep.

#include "platform/stoppable_pause.h"

namespace velkor {

class Sleeper {
  public:
    virtual ~Sleeper() = default;
    virtual void SleepMs(int ms) = 0;
};

// Waits on a stop signal: after Stop() every pause (current and future) returns at once.
class StoppableSleeper : public Sleeper {
  public:
    void SleepMs(int ms) override;
    void Stop();
    bool Stopped() const;

  private:
    StoppablePause pause_;
};

}  // namespace velkor
