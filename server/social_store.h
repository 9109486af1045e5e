#pragma once
// What members keep between each other: collections, friends, presence and chat messages.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "board_storage.h"
#include "sqlite_db.h"

namespace velkor::server {

struct FriendEntry {
    int64_t id = 0;
    std::string company;
    std::string qq;
    std::string netPhone;
    int64_t friendId = 0;
};

struct ChatSender {
    std::string name;
    std::string qq;
    std::string netPhone;
    int64_t id = 0;
};

struct ChatMessage {
    int64_t id = 0;
    int64_t sentAt = 0;
    std::string body;
};

class SocialStore : public SocialStorage {
  public:
    explicit SocialStore(Database& db) : db_(db) {}

    // False when the notice or member is unknown, or the notice is collected already.
    bool Collect(int64_t memberId, int64_t infoId, int64_t now) override;
    // False when it was not collected.
    bool Uncollect(int64_t memberId, int64_t infoId) override;

    std::vector<FriendEntry> Friends(int64_t ownerId) override;
    // The new entry's id; nullopt when either member is unknown, they are the same member or
    // the friend is on the list already.
    std::optional<int64_t> AddFriend(int64_t ownerId, const FriendEntry& entry) override;
    static std::optional<int64_t> AddFriend(Connection& conn, int64_t ownerId,
                                            const FriendEntry& entry);
    // False when the entry is not on the owner's list.
    bool DeleteFriend(int64_t ownerId, int64_t entryId) override;

    // Presence: a member counts as online while its last signal is younger than the window.
    void SetOnline(int64_t memberId, int64_t now) override;
    void SetOffline(int64_t memberId) override;
    bool IsOnline(int64_t memberId, int64_t now, int64_t window) override;

    // False when either member is unknown.
    bool Send(int64_t senderId, int64_t receiverId, const std::string& body, int64_t now) override;
    static bool Send(Connection& conn, int64_t senderId, int64_t receiverId,
                     const std::string& body, int64_t now, bool delivered);
    // Members with messages to `receiverId` that were not delivered yet, by first message.
    std::vector<ChatSender> PendingSenders(int64_t receiverId) override;
    // The undelivered messages from sender to receiver, oldest first; each is handed out once.
    std::vector<ChatMessage> TakeMessages(int64_t senderId, int64_t receiverId) override;
    int64_t NewestPendingMessage(int64_t receiverId) override;

  private:
    Database& db_;
};

}  // namespace velkor::server
