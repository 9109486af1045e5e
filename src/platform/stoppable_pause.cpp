/*
 * Pause waits on a condition variable until the stop flag is set or the timeout passes;
 * RequestStop sets the flag and wakes every waiter.
 */
#include "platform/stoppable_pause.h"

namespace velkor {

bool StoppablePause::Pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, duration, [this] { return stop_; });
}

void StoppablePause::RequestStop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
}

bool StoppablePause::Stopping() const {
    std::lock_guard lock(mutex_);
    return stop_;
}

}  // namespace velkor
