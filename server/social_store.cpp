#include "social_store.h"

namespace velkor::server {
namespace {

bool MemberExists(Connection& conn, int64_t id) {
    return conn.QueryInt("SELECT count(*) FROM members WHERE id = ?", 0, id) > 0;
}

}  // namespace

bool SocialStore::Collect(int64_t memberId, int64_t infoId, int64_t now) {
    return db_.Write([&](Connection& conn) {
        if (!MemberExists(conn, memberId)) return false;
        if (conn.QueryInt("SELECT count(*) FROM notices WHERE id = ?", 0, infoId) == 0) {
            return false;
        }
        conn.Prepare(
                "INSERT OR IGNORE INTO collections (member_id, info_id, created_at) "
                "VALUES (?, ?, ?)")
            .BindAll(memberId, infoId, now)
            .Run();
        return conn.Changes() > 0;
    });
}

bool SocialStore::Uncollect(int64_t memberId, int64_t infoId) {
    return db_.Write([&](Connection& conn) {
        conn.Prepare("DELETE FROM collections WHERE member_id = ? AND info_id = ?")
            .BindAll(memberId, infoId)
            .Run();
        return conn.Changes() > 0;
    });
}

std::vector<FriendEntry> SocialStore::Friends(int64_t ownerId) {
    return db_.Read([&](Connection& conn) {
        Statement st = conn.Prepare(
            "SELECT id, company, qq, net_phone, friend_id FROM friends WHERE owner_id = ? "
            "ORDER BY id");
        st.Bind(1, ownerId);
        std::vector<FriendEntry> out;
        while (st.Step()) out.push_back({st.Int(0), st.Text(1), st.Text(2), st.Text(3), st.Int(4)});
        return out;
    });
}

std::optional<int64_t> SocialStore::AddFriend(int64_t ownerId, const FriendEntry& entry) {
    return db_.WriteQuiet([&](Connection& conn) { return AddFriend(conn, ownerId, entry); });
}

std::optional<int64_t> SocialStore::AddFriend(Connection& conn, int64_t ownerId,
                                              const FriendEntry& e) {
    if (ownerId == e.friendId || !MemberExists(conn, ownerId) || !MemberExists(conn, e.friendId)) {
        return std::nullopt;
    }
    conn.Prepare(
            "INSERT OR IGNORE INTO friends (owner_id, friend_id, company, qq, net_phone) "
            "VALUES (?, ?, ?, ?, ?)")
        .BindAll(ownerId, e.friendId, e.company, e.qq, e.netPhone)
        .Run();
    if (conn.Changes() == 0) return std::nullopt;
    return conn.LastInsertId();
}

bool SocialStore::DeleteFriend(int64_t ownerId, int64_t entryId) {
    return db_.WriteQuiet([&](Connection& conn) {
        conn.Prepare("DELETE FROM friends WHERE id = ? AND owner_id = ?")
            .BindAll(entryId, ownerId)
            .Run();
        return conn.Changes() > 0;
    });
}

void SocialStore::SetOnline(int64_t memberId, int64_t now) {
    db_.WriteQuiet([&](Connection& conn) {
        if (!MemberExists(conn, memberId)) return;
        conn.Prepare(
                "INSERT INTO presence (member_id, last_seen) VALUES (?, ?) "
                "ON CONFLICT (member_id) DO UPDATE SET last_seen = excluded.last_seen")
            .BindAll(memberId, now)
            .Run();
    });
}

void SocialStore::SetOffline(int64_t memberId) {
    db_.WriteQuiet([&](Connection& conn) {
        conn.Prepare("DELETE FROM presence WHERE member_id = ?").Bind(1, memberId).Run();
    });
}

bool SocialStore::IsOnline(int64_t memberId, int64_t now, int64_t window) {
    return db_.Read([&](Connection& conn) {
        return conn.QueryInt("SELECT count(*) FROM presence WHERE member_id = ? AND last_seen > ?",
                             0, memberId, now - window) > 0;
    });
}

bool SocialStore::Send(int64_t senderId, int64_t receiverId, const std::string& body, int64_t now) {
    return db_.WriteQuiet([&](Connection& conn) {
        if (!Send(conn, senderId, receiverId, body, now, false)) return false;
        const int64_t id = conn.LastInsertId();
        db_.AfterCommit([this, receiverId, id] { AnnounceMessage(receiverId, id); });
        return true;
    });
}

int64_t SocialStore::NewestPendingMessage(int64_t receiverId) {
    return db_.Read([&](Connection& conn) {
        Statement st = conn.Prepare(
            "SELECT coalesce(max(id), 0) FROM messages WHERE receiver_id = ? AND delivered = 0");
        st.Bind(1, receiverId);
        return st.Step() ? st.Int(0) : int64_t{0};
    });
}

bool SocialStore::Send(Connection& conn, int64_t senderId, int64_t receiverId,
                       const std::string& body, int64_t now, bool delivered) {
    if (!MemberExists(conn, senderId) || !MemberExists(conn, receiverId)) return false;
    conn.Prepare(
            "INSERT INTO messages (sender_id, receiver_id, body, sent_at, delivered) "
            "VALUES (?, ?, ?, ?, ?)")
        .BindAll(senderId, receiverId, body, now, int64_t{delivered})
        .Run();
    return true;
}

std::vector<ChatSender> SocialStore::PendingSenders(int64_t receiverId) {
    return db_.Read([&](Connection& conn) {
        // The display name is the company, or the contact name for a member without one.
        Statement st = conn.Prepare(
            "SELECT CASE WHEN m.company <> '' THEN m.company ELSE m.contact_name END, m.qq, "
            "m.net_phone, m.id FROM members m JOIN (SELECT sender_id, min(id) AS first "
            "FROM messages WHERE receiver_id = ? AND delivered = 0 GROUP BY sender_id) p "
            "ON p.sender_id = m.id ORDER BY p.first");
        st.Bind(1, receiverId);
        std::vector<ChatSender> out;
        while (st.Step()) out.push_back({st.Text(0), st.Text(1), st.Text(2), st.Int(3)});
        return out;
    });
}

std::vector<ChatMessage> SocialStore::TakeMessages(int64_t senderId, int64_t receiverId) {
    return db_.WriteQuiet([&](Connection& conn) {
        Statement st = conn.Prepare(
            "SELECT id, sent_at, body FROM messages WHERE sender_id = ? AND receiver_id = ? AND "
            "delivered = 0 ORDER BY id");
        st.BindAll(senderId, receiverId);
        std::vector<ChatMessage> out;
        while (st.Step()) out.push_back({st.Int(0), st.Int(1), st.Text(2)});
        if (!out.empty()) {
            conn.Prepare(
                    "UPDATE messages SET delivered = 1 WHERE sender_id = ? AND receiver_id = ? "
                    "AND delivered = 0 AND id <= ?")
                .BindAll(senderId, receiverId, out.back().id)
                .Run();
        }
        return out;
    });
}

}  // namespace velkor::server
