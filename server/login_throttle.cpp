#include "login_throttle.h"

#include <algorithm>

namespace velkor::server {
namespace {

// Account names ignore letter case, as the login does.
std::string AccountKey(std::string_view account) {
    std::string key(account);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

}  // namespace

bool LoginThrottle::Waiting(const Table& table, const std::string& key, int free,
                            Clock::time_point now) {
    auto it = table.find(key);
    if (it == table.end() || it->second.failures < free) return false;
    int over = std::min(it->second.failures - free, 6);
    auto pause = std::min<Clock::duration>(std::chrono::seconds(1 << over), kLongestPause);
    return now - it->second.last < pause;
}

void LoginThrottle::Count(Table& table, const std::string& key, Clock::time_point now) {
    Record& r = table[key];
    if (r.failures > 0 && now - r.last > kMemory) r.failures = 0;
    ++r.failures;
    r.last = now;
}

bool LoginThrottle::Allowed(std::string_view account, std::string_view address,
                            Clock::time_point now) {
    std::lock_guard lock(mutex_);
    return !Waiting(accounts_, AccountKey(account), kFreeAccountFailures, now) &&
           !Waiting(addresses_, std::string(address), kFreeAddressFailures, now);
}

void LoginThrottle::Failed(std::string_view account, std::string_view address,
                           Clock::time_point now) {
    std::lock_guard lock(mutex_);
    SweepLocked(now);
    Count(accounts_, AccountKey(account), now);
    Count(addresses_, std::string(address), now);
}

void LoginThrottle::Succeeded(std::string_view account) {
    std::lock_guard lock(mutex_);
    accounts_.erase(AccountKey(account));
}

void LoginThrottle::SweepLocked(Clock::time_point now) {
    if (now - lastSweep_ < std::chrono::minutes(1)) return;
    lastSweep_ = now;
    for (Table* table : {&accounts_, &addresses_}) {
        std::erase_if(*table, [&](const auto& entry) { return now - entry.second.last > kMemory; });
    }
}

}  // namespace velkor::server
