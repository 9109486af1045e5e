#pragma once
// Where logic runs its background work: a runner puts tasks on worker threads, and its owner
// drains it before going away, so no thread outlives what it works for.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace velkor {

class TaskRunner {
  public:
    virtual ~TaskRunner() = default;
    virtual void Post(std::function<void()> task) = 0;
    // Waits until every posted task has ended; called from the owner's thread, never from a
    // task.
    virtual void Drain() = 0;
};

// One thread per task (runs are few and long: they pause between requests), each joined by
// Drain or, when it has ended, by the next Post.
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
