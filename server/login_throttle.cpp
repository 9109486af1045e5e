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

std::string PairKey(const std::string& account, std::string_view address) {
    std::string key = account;
    key += '\0';  // neither a name nor an address holds it
    key += address;
    return key;
}

}  // namespace

int LoginThrottle::Failures(const Table& table, const std::string& key, Clock::time_point now) {
    auto it = table.find(key);
    if (it == table.end() || now - it->second.last > kMemory) return 0;
    return it->second.failures;
}

bool LoginThrottle::Waiting(const Table& table, const std::string& key, int free,
                            Clock::time_point now) {
    const int failures = Failures(table, key, now);
    if (failures < free) return false;
    int over = std::min(failures - free, 6);
    auto pause = std::min<Clock::duration>(std::chrono::seconds(1 << over), kLongestPause);
    return now - table.find(key)->second.last < pause;
}

void LoginThrottle::Count(Table& table, const std::string& key, Clock::time_point now) {
    Record& r = table[key];
    if (r.failures > 0 && now - r.last > kMemory) r.failures = 0;
    ++r.failures;
    r.last = now;
}

bool LoginThrottle::Begin(std::string_view account, std::string_view address,
                          Clock::time_point now) {
    const std::string accountKey = AccountKey(account);
    const std::string pairKey = PairKey(accountKey, address);
    const std::string addressKey(address);
    std::lock_guard lock(mutex_);
    SweepLocked(now);
    const bool failedHere = Failures(pairs_, pairKey, now) > 0;
    if (Waiting(addresses_, addressKey, kFreeAddressFailures, now) ||
        Waiting(pairs_, pairKey, kFreeAccountFailures, now) ||
        (failedHere && Waiting(accounts_, accountKey, kFreeAccountFailures, now))) {
        return false;
    }
    // Counted now, under the lock: the next attempt sees it before this one is checked.
    Count(addresses_, addressKey, now);
    Count(pairs_, pairKey, now);
    Count(accounts_, accountKey, now);
    return true;
}

void LoginThrottle::Succeeded(std::string_view account, std::string_view address) {
    const std::string accountKey = AccountKey(account);
    std::lock_guard lock(mutex_);
    accounts_.erase(accountKey);
    pairs_.erase(PairKey(accountKey, address));
    auto it = addresses_.find(std::string(address));
    if (it != addresses_.end() && --it->second.failures <= 0) addresses_.erase(it);
}

void LoginThrottle::SweepLocked(Clock::time_point now) {
    if (now - lastSweep_ < std::chrono::minutes(1)) return;
    lastSweep_ = now;
    for (Table* table : {&accounts_, &pairs_, &addresses_}) {
        std::erase_if(*table, [&](const auto& entry) { return now - entry.second.last > kMemory; });
    }
}

}  // namespace velkor::server
