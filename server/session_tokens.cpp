#include "session_tokens.h"

#include <sys/random.h>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "password.h"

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
    const std::string hash = Sha256Hex(token);
    // The least recently used session is chosen by what this server saw of the member's
    // sessions too, not only by what was stored of it.
    std::vector<std::pair<std::string, int64_t>> seen;
    bool sweep = false;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [h, e] : checked_) {
            if (e.member == member && e.lastSeen > e.storedSeen) seen.emplace_back(h, e.lastSeen);
        }
        if (now - lastSweep_ >= kTokenRecheckSeconds) {
            lastSweep_ = now;
            sweep = true;
        }
    }
    std::vector<std::string> dropped = db_.WriteQuiet([&](Connection& conn) {
        for (const auto& [h, at] : seen) {
            auto st = conn.Prepared(
                "UPDATE sessions SET last_seen = max(last_seen, ?1) "
                "WHERE token_hash = ?2");
            st->BindAll(at, h);
            st->Run();
        }
        if (sweep) {
            auto st = conn.Prepared("DELETE FROM sessions WHERE last_seen < ?1");
            st->BindAll(now - idle_);
            st->Run();
        }
        {
            auto st = conn.Prepared(
                "INSERT INTO sessions (token_hash, member_id, last_seen) VALUES (?1, ?2, ?3)");
            st->BindAll(hash, member, now);
            st->Run();
        }
        std::vector<std::string> out;
        {
            auto st = conn.Prepared(
                "SELECT token_hash FROM sessions WHERE member_id = ?1 "
                "ORDER BY last_seen DESC, id DESC LIMIT -1 OFFSET ?2");
            st->BindAll(member, static_cast<int64_t>(kTokensPerMember));
            while (st->Step()) out.push_back(st->Text(0));
        }
        for (const std::string& h : out) {
            auto st = conn.Prepared("DELETE FROM sessions WHERE token_hash = ?1");
            st->BindAll(h);
            st->Run();
        }
        return out;
    });
    std::lock_guard lock(mutex_);
    if (!dropped.empty()) ++ended_;
    for (const std::string& h : dropped) checked_.erase(h);
    for (const auto& [h, at] : seen) {
        auto it = checked_.find(h);
        if (it != checked_.end()) it->second.storedSeen = std::max(it->second.storedSeen, at);
    }
    if (sweep) {
        std::erase_if(checked_, [&](const auto& kv) { return now - kv.second.lastSeen > idle_; });
    }
    checked_[hash] = {member, now, now, now};
    return token;
}

std::optional<int64_t> SessionTokens::Holder(std::string_view token, int64_t now) {
    if (token.empty()) return std::nullopt;
    const std::string hash = Sha256Hex(token);
    int64_t seenHere = 0;
    uint64_t endedBefore = 0;
    {
        std::lock_guard lock(mutex_);
        auto it = checked_.find(hash);
        if (it != checked_.end()) {
            Entry& e = it->second;
            if (now - e.lastSeen <= idle_ && now - e.checkedAt < kTokenRecheckSeconds) {
                e.lastSeen = std::max(e.lastSeen, now);
                return e.member;
            }
            seenHere = e.lastSeen;
        } else if (refused_.count(hash) > 0) {
            return std::nullopt;
        }
        endedBefore = ended_;
    }

    // A read first: an unknown token costs no write.
    struct Row {
        int64_t member = 0;
        int64_t lastSeen = 0;
    };
    std::optional<Row> row = db_.Read([&](Connection& conn) -> std::optional<Row> {
        auto st = conn.Prepared("SELECT member_id, last_seen FROM sessions WHERE token_hash = ?1");
        st->BindAll(hash);
        if (!st->Step()) return std::nullopt;
        return Row{st->Int(0), st->Int(1)};
    });
    auto refuse = [&] {
        constexpr size_t kRefusedKept = 4096;
        std::lock_guard lock(mutex_);
        checked_.erase(hash);
        if (refused_.size() >= kRefusedKept) refused_.clear();
        refused_.insert(hash);
        return std::nullopt;
    };
    if (!row) return refuse();
    if (now - std::max(row->lastSeen, seenHere) > idle_) {
        db_.WriteQuiet([&](Connection& conn) {
            auto st =
                conn.Prepared("DELETE FROM sessions WHERE token_hash = ?1 AND last_seen < ?2");
            st->BindAll(hash, now - idle_);
            st->Run();
        });
        return refuse();
    }
    const bool stillThere = db_.WriteQuiet([&](Connection& conn) {
        auto st = conn.Prepared(
            "UPDATE sessions SET last_seen = max(last_seen, ?1) WHERE token_hash = ?2");
        st->BindAll(std::max(now, seenHere), hash);
        st->Run();
        return conn.Changes() > 0;
    });
    // Ended while it was being checked (the offline signal, another login past the bound).
    if (!stillThere) return refuse();
    std::lock_guard lock(mutex_);
    // A session ended meanwhile must not be trusted from memory: this request started
    // before the end and is served, later ones ask the database again.
    if (ended_ == endedBefore) {
        const int64_t seen = std::max(now, seenHere);
        checked_[hash] = {row->member, seen, seen, now};
    }
    return row->member;
}

void SessionTokens::Forget(std::string_view token) {
    if (token.empty()) return;
    const std::string hash = Sha256Hex(token);
    db_.WriteQuiet([&](Connection& conn) {
        auto st = conn.Prepared("DELETE FROM sessions WHERE token_hash = ?1");
        st->BindAll(hash);
        st->Run();
    });
    std::lock_guard lock(mutex_);
    checked_.erase(hash);
    ++ended_;
}

}  // namespace velkor::server
