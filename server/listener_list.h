#pragma once
// Callbacks told of a change, added and removed while changes are announced from other threads.
// Remove returns once no call of that listener is under way, so its owner may go right after.

#include <functional>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace velkor::server {

template <typename... Args>
class ListenerList {
  public:
    using Listener = std::function<void(Args...)>;

    int Add(Listener listener) {
        std::unique_lock lock(mutex_);
        listeners_.emplace_back(++next_, std::move(listener));
        return next_;
    }
    void Remove(int id) {
        std::unique_lock lock(mutex_);
        std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
    }
    void Call(Args... args) const {
        std::shared_lock lock(mutex_);
        for (const auto& [id, listener] : listeners_) listener(args...);
    }

  private:
    mutable std::shared_mutex mutex_;
    int next_ = 0;
    std::vector<std::pair<int, Listener>> listeners_;
};

}  // namespace velkor::server
