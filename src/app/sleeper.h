#pragma once
// Pauses of the session logic go through Sleeper, so tests run them instantly and an owner
// that goes away can cut a pause short instead of waiting out a plain sleep.

#include <condition_variable>
#include <mutex>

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
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
};

}  // namespace velkor
