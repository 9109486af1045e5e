#include "helper_threads.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <utility>

namespace velkor::server {

struct HelperThreads::Job {
    const std::function<void(size_t)>* work = nullptr;
    size_t parts = 0;
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable done;
    int running = 0;  // helpers that took the job and have not finished it
};

HelperThreads::HelperThreads(unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        helpers_.push_back(std::make_unique<Helper>());
        Helper& h = *helpers_.back();
        h.thread = std::thread([this, &h] { Run(h); });
    }
}

unsigned HelperThreads::ForThisMachine(unsigned most) {
    unsigned cores = std::thread::hardware_concurrency();
    return std::min(most, cores > 1 ? cores - 1 : 0u);
}

HelperThreads::~HelperThreads() {
    for (auto& h : helpers_) {
        {
            std::lock_guard lock(h->mutex);
            h->stop = true;
        }
        h->wake.notify_one();
    }
    for (auto& h : helpers_) h->thread.join();
}

void HelperThreads::TakeParts(Job& job) {
    for (size_t i = job.next.fetch_add(1); i < job.parts; i = job.next.fetch_add(1)) {
        (*job.work)(i);
    }
}

void HelperThreads::Run(Helper& h) {
    // Signals are the process's to handle (the server waits for them on its main thread).
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock lock(h.mutex);
            h.wake.wait(lock, [&] { return h.stop || h.offered != nullptr; });
            if (h.offered == nullptr) return;
            job = std::exchange(h.offered, nullptr);
            // Counted while the offer is still under this helper's lock: the caller either
            // calls the offer off or waits for this helper.
            std::lock_guard jobLock(job->mutex);
            ++job->running;
        }
        TakeParts(*job);
        {
            std::lock_guard jobLock(job->mutex);
            --job->running;
            // Under the lock: the job lives on the caller's stack until it sees none running.
            job->done.notify_all();
        }
        std::lock_guard lock(h.mutex);
        h.busy = false;
    }
}

void HelperThreads::Share(size_t parts, const std::function<void(size_t)>& work) {
    Job job;
    job.work = &work;
    job.parts = parts;
    std::vector<Helper*> asked;
    if (parts > 1) {
        for (auto& h : helpers_) {
            if (asked.size() + 1 >= parts) break;
            std::unique_lock lock(h->mutex);
            if (h->busy || h->stop) continue;
            h->busy = true;
            h->offered = &job;
            lock.unlock();
            h->wake.notify_one();
            asked.push_back(h.get());
        }
    }
    // The job lives on this stack: whatever the work throws here waits for the helpers first.
    std::exception_ptr failed;
    try {
        TakeParts(job);
    } catch (...) {
        failed = std::current_exception();
        job.next.store(parts);
    }
    for (Helper* h : asked) {
        std::lock_guard lock(h->mutex);
        if (h->offered == &job) {
            h->offered = nullptr;
            h->busy = false;
        }
    }
    std::unique_lock lock(job.mutex);
    job.done.wait(lock, [&] { return job.running == 0; });
    if (failed) std::rethrow_exception(failed);
}

}  // namespace velkor::server
