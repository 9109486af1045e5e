#include "board/feed_runtime.h"

#include <atomic>
#include <utility>

#include "net/platform_services.h"

namespace velkor {

StopClock::StopClock() : nowText_([] { return FormatNow(0); }) {}

StopClock::StopClock(std::function<std::string()> nowText) : nowText_(std::move(nowText)) {}

bool StopClock::Sleep(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return !stopped_.wait_for(lock, duration, [this] { return stop_; });
}

void StopClock::RequestStop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopped_.notify_all();
}

bool StopClock::Stopping() const {
    std::lock_guard lock(mutex_);
    return stop_;
}

std::string StopClock::NowText() { return nowText_ ? nowText_() : std::string(); }

ThreadTaskRunner::~ThreadTaskRunner() { Drain(); }

void ThreadTaskRunner::ReapFinished() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void ThreadTaskRunner::Post(std::function<void()> task) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(mutex_);
    ReapFinished();
    workers_.push_back({std::thread([task = std::move(task), done] {
                            // A run fails by value; anything thrown (out of memory) ends
                            // the run, not the program.
                            try {
                                task();
                            } catch (...) {
                            }
                            done->store(true);
                        }),
                        done});
}

void ThreadTaskRunner::Drain() {
    for (;;) {
        std::list<Worker> batch;
        {
            std::lock_guard lock(mutex_);
            if (workers_.empty()) return;
            batch.swap(workers_);
        }
        for (Worker& w : batch) w.thread.join();
    }
}

}  // namespace velkor
