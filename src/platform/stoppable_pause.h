#pragma once
// The one pause of the program's background work: it waits on a stop signal instead of a
// plain sleep, so an owner that goes away ends every pause at once.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velkor {

class StoppablePause {
  public:
    // False (at once) when a stop was requested, before or during the pause.
    bool Pause(std::chrono::milliseconds duration);
    // Ends the current and every later pause.
    void RequestStop();
    bool Stopping() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
};

}  // namespace velkor
