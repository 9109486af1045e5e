#pragma once
// What the scripts need from the board's storage, apart from how it is kept: the embedded
// SQLite file of one server (sqlite_storage.h) or a PostgreSQL database that several servers
// share (pg/pg_storage.h).

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "board_types.h"
#include "listener_list.h"
#include "notice_filter.h"

namespace velkor::server {

struct NoticeDraft;
class LoginThrottle;
class RegistrationQuota;
struct PublishResult;
struct BoardCounts;
struct NoticePage;
struct LoginResult;
enum class RegisterOutcome;
struct FriendEntry;
struct ChatSender;
struct ChatMessage;

// The database cannot be reached (or did not answer in time). The request is answered with
// 503 and a short text; the storage reconnects by itself on a later request.
class StorageUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class NoticeStorage {
  public:
    virtual ~NoticeStorage() = default;

    // Told after the commit of every publication and mark, with the notice as stored, before
    // the request is answered; with a shared database also of those made by other servers
    // (the reply cache drops the lists the notice is on, the watch hub wakes the watchers whose
    // lists it is on). The returned number removes the listener again; RemoveChangeListener
    // returns once no call of it is under way.
    int AddChangeListener(std::function<void(const Notice&)> listener) {
        return changeListeners_.Add(std::move(listener));
    }
    void RemoveChangeListener(int id) { changeListeners_.Remove(id); }
    // Tells the listeners of a change (the storage after its commit, a bulk insert, a change
    // another server made).
    void Announce(const Notice& n) const { changeListeners_.Call(n); }
    // The largest notice id stored; 0 on an empty board.
    virtual int64_t NewestNoticeId() = 0;

    virtual NoticePage FirstPage(const ListQuery& query, int limit) = 0;
    virtual std::vector<Notice> PageAt(const ListQuery& query, int64_t start, int64_t clientTotal,
                                       int limit) = 0;
    virtual std::vector<Notice> NewerThan(const ListQuery& query, std::optional<int64_t> afterId,
                                          int limit) = 0;
    // Every id on the list, newest first (the indexes only, no rows read).
    virtual std::vector<int64_t> AllIds(const ListQuery& query) = 0;
    virtual int64_t LatestNoticeOf(int64_t memberId) = 0;

    virtual PublishResult Publish(const NoticeDraft& draft, int64_t now) = 0;
    virtual bool SetMark(MarkKind kind, int64_t infoId, int64_t memberId, int64_t now) = 0;
    virtual int64_t MaxMarkId(MarkKind kind) = 0;
    // Marks after `afterId`, newest first, at most `limit`.
    virtual std::vector<Mark> MarksAfter(MarkKind kind, int64_t afterId, int limit) = 0;
    // The oldest `limit` marks after `afterId`, listed newest first.
    virtual std::vector<Mark> OldestMarksAfter(MarkKind kind, int64_t afterId, int limit) = 0;

    virtual BoardCounts Counts(int64_t now, int64_t onlineWindow) = 0;

  private:
    ListenerList<const Notice&> changeListeners_;
};

class MemberStorage {
  public:
    virtual ~MemberStorage() = default;
    virtual LoginResult Login(const std::string& username, const std::string& password,
                              const std::string& address, int64_t now) = 0;
    virtual bool Exists(const std::string& username) = 0;
    virtual RegisterOutcome Register(const Member& member, const std::string& password) = 0;
    virtual bool ChangePassword(int64_t memberId, const std::string& password,
                                const std::string& address) = 0;
    virtual std::optional<Member> Find(int64_t memberId) = 0;
};

class SocialStorage {
  public:
    virtual ~SocialStorage() = default;
    virtual bool Collect(int64_t memberId, int64_t infoId, int64_t now) = 0;
    virtual bool Uncollect(int64_t memberId, int64_t infoId) = 0;
    virtual std::vector<FriendEntry> Friends(int64_t ownerId) = 0;
    virtual std::optional<int64_t> AddFriend(int64_t ownerId, const FriendEntry& entry) = 0;
    virtual bool DeleteFriend(int64_t ownerId, int64_t entryId) = 0;
    virtual void SetOnline(int64_t memberId, int64_t now) = 0;
    virtual void SetOffline(int64_t memberId) = 0;
    virtual bool IsOnline(int64_t memberId, int64_t now, int64_t window) = 0;
    virtual bool Send(int64_t senderId, int64_t receiverId, const std::string& body,
                      int64_t now) = 0;
    virtual std::vector<ChatSender> PendingSenders(int64_t receiverId) = 0;
    virtual std::vector<ChatMessage> TakeMessages(int64_t senderId, int64_t receiverId) = 0;
    // The id of the newest message to `receiverId` not delivered yet; 0 when there is none.
    virtual int64_t NewestPendingMessage(int64_t receiverId) = 0;

    // Told after the commit of every message stored, here or by another server: its receiver
    // and its id. The returned number removes the listener again (once no call is under way).
    using MessageListener = std::function<void(int64_t receiverId, int64_t messageId)>;
    int AddMessageListener(MessageListener listener) {
        return messageListeners_.Add(std::move(listener));
    }
    void RemoveMessageListener(int id) { messageListeners_.Remove(id); }
    void AnnounceMessage(int64_t receiverId, int64_t messageId) const {
        messageListeners_.Call(receiverId, messageId);
    }

  private:
    ListenerList<int64_t, int64_t> messageListeners_;
};

class SessionStorage {
  public:
    virtual ~SessionStorage() = default;
    virtual std::string Issue(int64_t member, int64_t now) = 0;
    virtual std::optional<int64_t> Holder(std::string_view token, int64_t now) = 0;
    virtual void Forget(std::string_view token) = 0;
};

// One board's storage, all parts together.
class BoardStorage {
  public:
    virtual ~BoardStorage() = default;
    virtual NoticeStorage& Notices() = 0;
    virtual MemberStorage& Members() = 0;
    virtual SocialStorage& Social() = 0;
    virtual SessionStorage& Sessions() = 0;
    // Changes when stored replies can no longer be trusted as a whole (the database was
    // replaced, or changes made elsewhere may have been missed).
    virtual uint64_t Generation() const = 0;
    // The login throttle when the storage shares it between servers; nullptr: each server
    // keeps its own.
    virtual LoginThrottle* SharedLoginThrottle() { return nullptr; }
    // The same for the registrations per address and hour (`perHour` as the option says).
    virtual RegistrationQuota* SharedRegistrationQuota(int /*perHour*/) { return nullptr; }
    // Background upkeep (word index batches, change notices of other servers); stopped by
    // the destructor.
    virtual void StartBackground() {}
};

}  // namespace velkor::server
