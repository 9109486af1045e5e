#pragma once
// The real clock and runner of the board feed: pauses that a stop request ends at once, and
// one worker thread per run, all joined before the runner goes away.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "board/feed_ports.h"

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
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
};

class ThreadTaskRunner : public TaskRunner {
  public:
    ThreadTaskRunner() = default;
    ThreadTaskRunner(const ThreadTaskRunner&) = delete;
    ThreadTaskRunner& operator=(const ThreadTaskRunner&) = delete;
    ~ThreadTaskRunner() override;

    void Post(std::function<void()> task) override;
    void Drain() override;

  private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void ReapFinished();  // with mutex_ held

    std::mutex mutex_;
    std::list<Worker> workers_;
};

}  // namespace velkor
