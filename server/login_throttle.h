#pragma once
// Slows down password guessing: after a few wrong passwords for one account, or from one
// address, further attempts are checked only after a pause that doubles with each failure.
// An attempt inside the pause is not checked at all and gets the wrong-password answer.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velkor::server {

class LoginThrottle {
  public:
    using Clock = std::chrono::steady_clock;

    // Wrong passwords before the pauses start: per account, and per address (an address may
    // be shared by a whole office).
    static constexpr int kFreeAccountFailures = 5;
    static constexpr int kFreeAddressFailures = 20;
    static constexpr std::chrono::seconds kLongestPause{60};
    // Failures are forgotten after this long without another one.
    static constexpr std::chrono::minutes kMemory{15};

    // True when the password of this attempt may be checked now.
    bool Allowed(std::string_view account, std::string_view address, Clock::time_point now);
    void Failed(std::string_view account, std::string_view address, Clock::time_point now);
    // A right password clears the account's failures (not the address's).
    void Succeeded(std::string_view account);

  private:
    struct Record {
        int failures = 0;
        Clock::time_point last;
    };
    using Table = std::unordered_map<std::string, Record>;
    static bool Waiting(const Table& table, const std::string& key, int free,
                        Clock::time_point now);
    static void Count(Table& table, const std::string& key, Clock::time_point now);
    void SweepLocked(Clock::time_point now);

    std::mutex mutex_;
    Table accounts_;
    Table addresses_;
    Clock::time_point lastSweep_{};
};

}  // namespace velkor::server
