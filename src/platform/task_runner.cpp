/*
 * Each posted task gets its own thread and a shared done flag. Post joins the threads whose flag
 * is set, and Drain swaps the list out and joins until none remain.
 */
#include "platform/task_runner.h"

namespace velkor {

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
                            // Set only after the task has returned, so the join in ReapFinished
                            // never waits on a thread that is still running it.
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
            // Joining happens outside mutex_, so a running task can still Post; the loop then
            // joins whatever that added.
            batch.swap(workers_);
        }
        for (Worker& w : batch) w.thread.join();
    }
}

}  // namespace velkor
