#pragma once
// New members one address may register within an hour: a flood of throw-away accounts (each
// writing one chat line to a victim) needs many addresses, not one script.

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velkor::server {

class RegistrationQuota {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::hours kWindow{1};

    // perHour 0: no limit.
    explicit RegistrationQuota(int perHour) : perHour_(perHour) {}
    virtual ~RegistrationQuota() = default;

    // Takes one registration for the address; false when its hour is full. A registration
    // that then does not happen gives its place back with Return.
    virtual bool Take(std::string_view address, Clock::time_point now);
    virtual void Return(std::string_view address);

  private:
    const int perHour_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::deque<Clock::time_point>> taken_;
    Clock::time_point lastSweep_{};
};

}  // namespace velkor::server
