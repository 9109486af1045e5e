#include "registration_quota.h"

namespace velkor::server {

bool RegistrationQuota::Take(std::string_view address, Clock::time_point now) {
    if (perHour_ <= 0) return true;
    std::lock_guard lock(mutex_);
    auto expire = [&](std::deque<Clock::time_point>& times) {
        while (!times.empty() && now - times.front() >= kWindow) times.pop_front();
    };
    if (now - lastSweep_ >= std::chrono::minutes(1)) {
        lastSweep_ = now;
        for (auto it = taken_.begin(); it != taken_.end();) {
            expire(it->second);
            it = it->second.empty() ? taken_.erase(it) : std::next(it);
        }
    }
    std::deque<Clock::time_point>& times = taken_[std::string(address)];
    expire(times);
    if (static_cast<int>(times.size()) >= perHour_) return false;
    times.push_back(now);
    return true;
}

void RegistrationQuota::Return(std::string_view address) {
    if (perHour_ <= 0) return;
    std::lock_guard lock(mutex_);
    auto it = taken_.find(std::string(address));
    if (it != taken_.end() && !it->second.empty()) it->second.pop_back();
}

}  // namespace velkor::server
