#pragma once
// Session tokens: a login hands out a random token, and every member action must carry the
// token of the member it acts for.
//
// Sessions live in the database, so a restart, or a second server on the same file, keeps
// members logged in. Only the SHA-256 of a token is stored: the file alone lets nobody act for
// a member (a token is 128 random bits, so its hash needs no salt). A token that checked out
// is trusted from memory for a minute; its last-seen time reaches the database at most once
// a minute, so a member's polls cost no write each.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "board_storage.h"
#include "sqlite_db.h"

namespace velkor::server {

// A session ends after this long without a member action (the client signals its presence
// every minute while it runs).
inline constexpr int64_t kTokenIdleSeconds = 30 * 60;
// Live sessions per member; a further login ends the least recently used one.
inline constexpr size_t kTokensPerMember = 16;
// How long a checked token is taken from memory before the database is asked again (and its
// last-seen time stored). A session ended through another server on the same file is refused
// here within this time.
inline constexpr int64_t kTokenRecheckSeconds = 60;

class SessionTokens : public SessionStorage {
  public:
    explicit SessionTokens(Database& db, int64_t idleSeconds = kTokenIdleSeconds)
        : db_(db), idle_(idleSeconds) {}

    std::string Issue(int64_t member, int64_t now) override;
    // The member holding the token; nullopt when it is unknown, ended or idle past the limit.
    // A hit counts as activity.
    std::optional<int64_t> Holder(std::string_view token, int64_t now) override;
    void Forget(std::string_view token) override;

  private:
    struct Entry {
        int64_t member = 0;
        int64_t lastSeen = 0;    // the latest activity this server saw
        int64_t storedSeen = 0;  // what the database holds of it
        int64_t checkedAt = 0;   // when the database last confirmed the session
    };

    Database& db_;
    const int64_t idle_;
    std::mutex mutex_;  // guards the members below; never held across a database call
    std::unordered_map<std::string, Entry> checked_;  // by token hash
    // Hashes of tokens refused here. A token is made at random when issued and never again,
    // so one that was unknown or ended stays refused: asked again (a client that keeps
    // sending an old token), it costs no database read. Emptied when it reaches its bound.
    std::unordered_set<std::string> refused_;
    uint64_t ended_ = 0;  // sessions ended so far (signed off, or past the bound)
    int64_t lastSweep_ = 0;
};

}  // namespace velkor::server
