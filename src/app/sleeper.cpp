#include "app/sleeper.h"

#include <chrono>

namespace velkor {

void StoppableSleeper::SleepMs(int ms) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopped_; });
}

void StoppableSleeper::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    wake_.notify_all();
}

bool StoppableSleeper::Stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

}  // namespace velkor
