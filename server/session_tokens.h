#pragma once
// Session tokens: a login hands out a random token, and every member action must carry the
// token of the member it acts for. Tokens live in memory only; a restart logs everyone out.

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velkor::server {

// A token is forgotten after this long without a member action (the client signals its
// presence every minute while it runs).
inline constexpr int64_t kTokenIdleSeconds = 30 * 60;
// Live tokens per member; a further login drops the least recently used one.
inline constexpr size_t kTokensPerMember = 16;

class SessionTokens {
  public:
    explicit SessionTokens(int64_t idleSeconds = kTokenIdleSeconds) : idle_(idleSeconds) {}

    std::string Issue(int64_t member, int64_t now);
    // The member holding the token; nullopt when it is unknown or idle past the limit. A hit
    // counts as activity.
    std::optional<int64_t> Holder(std::string_view token, int64_t now);
    void Forget(std::string_view token);

  private:
    struct Entry {
        int64_t member = 0;
        int64_t lastSeen = 0;
    };
    void EraseLocked(const std::string& token);
    void SweepLocked(int64_t now);

    std::mutex mutex_;
    std::unordered_map<std::string, Entry> tokens_;
    std::unordered_map<int64_t, std::deque<std::string>> byMember_;  // oldest issue first
    int64_t idle_;
    int64_t lastSweep_ = 0;
};

}  // namespace velkor::server
