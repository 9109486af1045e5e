#pragma once
// Slows down password guessing. An attempt is counted as a failure before its password is
// checked (a right password takes the count back), so a burst of concurrent attempts at the
// end of a pause gets one check, not dozens. Pauses double with each failure and are kept per
// address and per account and address: failures from one address never hold up the owner on
// another. Failures of an account from every address together pause it only for addresses
// that have failed on it themselves, so an address without failures always gets a check.
// An attempt inside a pause is not checked at all and gets the wrong-password answer.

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

    // Wrong passwords before the pauses start: per account (on one address, or on every
    // address that failed on it), and per address (an address may be shared by a whole office).
    static constexpr int kFreeAccountFailures = 5;
    static constexpr int kFreeAddressFailures = 20;
    static constexpr std::chrono::seconds kLongestPause{60};
    // Failures are forgotten after this long without another one.
    static constexpr std::chrono::minutes kMemory{15};

    virtual ~LoginThrottle() = default;

    // Counts the attempt; true when its password may be checked now, false inside a pause
    // (nothing counted then).
    virtual bool Begin(std::string_view account, std::string_view address, Clock::time_point now);
    // The password of an attempt that began was right: it was no failure after all, and the
    // account's failures are cleared (the address's others are kept).
    virtual void Succeeded(std::string_view account, std::string_view address);

  private:
    struct Record {
        int failures = 0;
        Clock::time_point last;
    };
    using Table = std::unordered_map<std::string, Record>;
    static int Failures(const Table& table, const std::string& key, Clock::time_point now);
    static bool Waiting(const Table& table, const std::string& key, int free,
                        Clock::time_point now);
    static void Count(Table& table, const std::string& key, Clock::time_point now);
    void SweepLocked(Clock::time_point now);

    std::mutex mutex_;
    Table accounts_;
    Table pairs_;  // account and address
    Table addresses_;
    Clock::time_point lastSweep_{};
};

}  // namespace velkor::server
