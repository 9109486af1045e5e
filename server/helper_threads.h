#pragma once
// A few threads that lend a hand to one request's long loop: the caller splits its work into
// parts and takes them itself, and each helper that is idle at that moment takes parts too.
// A helper busy with another request's work is not waited for, and one that has not started by
// the time the caller ran out of parts is called off, so sharing never makes a request wait for
// a thread the machine has not scheduled.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace velkor::server {

class HelperThreads {
  public:
    // `count` threads (none: the caller does all the work).
    explicit HelperThreads(unsigned count);
    // One fewer than the machine's cores, at most `most`.
    static unsigned ForThisMachine(unsigned most);
    ~HelperThreads();
    HelperThreads(const HelperThreads&) = delete;
    HelperThreads& operator=(const HelperThreads&) = delete;

    // Calls work(i) once for each i < parts, on the calling thread and on the helpers idle now,
    // and returns once every call has returned. Calls run concurrently: each must touch only
    // what is its own. Work on a helper must not throw; what the caller's share throws is
    // thrown again once the helpers are done.
    void Share(size_t parts, const std::function<void(size_t)>& work);

  private:
    struct Job;
    struct Helper {
        std::mutex mutex;
        std::condition_variable wake;
        Job* offered = nullptr;  // handed over, not taken yet
        bool busy = false;       // taken, or running
        bool stop = false;
        std::thread thread;
    };
    void Run(Helper& h);
    static void TakeParts(Job& job);

    std::vector<std::unique_ptr<Helper>> helpers_;
};

}  // namespace velkor::server
