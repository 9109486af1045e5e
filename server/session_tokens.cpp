#include "session_tokens.h"

#include <sys/random.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace velkor::server {
namespace {

std::string RandomToken() {
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0) throw std::runtime_error("no random bytes for a session token");
        got += static_cast<size_t>(n);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

}  // namespace

std::string SessionTokens::Issue(int64_t member, int64_t now) {
    std::string token = RandomToken();
    std::lock_guard lock(mutex_);
    SweepLocked(now);
    auto& mine = byMember_[member];
    while (mine.size() >= kTokensPerMember) {
        // Least recently used first.
        auto oldest = std::min_element(mine.begin(), mine.end(), [&](const auto& a, const auto& b) {
            return tokens_[a].lastSeen < tokens_[b].lastSeen;
        });
        tokens_.erase(*oldest);
        mine.erase(oldest);
    }
    mine.push_back(token);
    tokens_[token] = {member, now};
    return token;
}

std::optional<int64_t> SessionTokens::Holder(std::string_view token, int64_t now) {
    if (token.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto it = tokens_.find(std::string(token));
    if (it == tokens_.end()) return std::nullopt;
    if (now - it->second.lastSeen > idle_) {
        EraseLocked(it->first);
        return std::nullopt;
    }
    it->second.lastSeen = std::max(it->second.lastSeen, now);
    return it->second.member;
}

void SessionTokens::Forget(std::string_view token) {
    std::lock_guard lock(mutex_);
    EraseLocked(std::string(token));
}

void SessionTokens::EraseLocked(const std::string& token) {
    auto it = tokens_.find(token);
    if (it == tokens_.end()) return;
    auto mine = byMember_.find(it->second.member);
    if (mine != byMember_.end()) {
        std::erase(mine->second, token);
        if (mine->second.empty()) byMember_.erase(mine);
    }
    tokens_.erase(it);
}

void SessionTokens::SweepLocked(int64_t now) {
    if (now - lastSweep_ < 60) return;
    lastSweep_ = now;
    std::vector<std::string> idle;
    for (const auto& [token, entry] : tokens_) {
        if (now - entry.lastSeen > idle_) idle.push_back(token);
    }
    for (const auto& token : idle) EraseLocked(token);
}

}  // namespace velkor::server
