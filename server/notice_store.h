#pragma once
// Notices and their marks: lists, publishing with the board's rules, deal and delete marks,
// and the national count.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "board_storage.h"
#include "board_types.h"
#include "list_reader.h"
#include "notice_filter.h"
#include "place_matcher.h"
#include "sqlite_db.h"

namespace velkor::server {

// What a member sends to publish. The verified flag, class and user name come from the
// member's own record, not from the request.
struct NoticeDraft {
    int64_t memberId = 0;
    std::string userName;  // must name the member when given
    std::string code;
    int type = 0;
    std::string content;  // normalised already
    std::string tel;
    std::string tel2;
    std::string netPhone;
    std::string qq;
    std::string company;
    std::string startCity;
    std::optional<int64_t> oldId;  // the member's earlier notice this one repeats
};

// The stored form of a draft: verified flag, class and user name from the member's record.
Notice NoticeFromDraft(const NoticeDraft& draft, const std::string& userName, int64_t memGo,
                       int64_t infoClass, int64_t at);

enum class PublishOutcome {
    Added,
    Duplicate,  // the same text from the same member today
    QuotaFull,  // the member's daily quota is used up
    Denied,     // no such active member, or the member may not publish this
};

struct PublishResult {
    PublishOutcome outcome = PublishOutcome::Denied;
    int64_t id = 0;
};

struct BoardCounts {
    int64_t live = 0;    // notices not deleted
    int64_t today = 0;   // notices published today
    int64_t online = 0;  // members with a presence signal inside the online window
};

class NoticeStore : public NoticeStorage {
  public:
    NoticeStore(Database& db, const PlaceMatcher& places)
        : db_(db), places_(places), lists_(places) {}
    ~NoticeStore() override;

    // Adds the words of new notices to the trigram index every `period`, in one transaction
    // for all that arrived meanwhile. Until then lists scan those few notices.
    void IndexWordsEvery(std::chrono::milliseconds period);

    // Reads every notice's places and Code into memory for the lists now (IndexWordsEvery does
    // it in its first round and keeps them up to date).
    void PrepareLists();
    // Then the common short words of the searches (IndexWordsEvery does it in its rounds).
    void PrepareSearches();

    // The listeners (NoticeStorage::AddChangeListener) hear every publication and mark after
    // its commit.
    int64_t NewestNoticeId() override;

    // The first `limit` notices, newest first, with the total.
    NoticePage FirstPage(const ListQuery& query, int limit) override;
    // A later page: `start` is the row the client wants, counted on a list of `clientTotal`
    // rows. Notices that arrived since then push the old rows down, so the offset moves with
    // them and the client's rows stay in place.
    std::vector<Notice> PageAt(const ListQuery& query, int64_t start, int64_t clientTotal,
                               int limit) override;
    // Notices newer than `afterId`, oldest first, at most `limit` of them (the next call
    // continues where this one stopped). Without an id: the newest `limit`, oldest first.
    std::vector<Notice> NewerThan(const ListQuery& query, std::optional<int64_t> afterId,
                                  int limit) override;
    // Every id on the list, newest first (the indexes only, no rows read).
    std::vector<int64_t> AllIds(const ListQuery& query) override;
    // The id of the member's latest notice, 0 when there is none.
    int64_t LatestNoticeOf(int64_t memberId) override;

    PublishResult Publish(const NoticeDraft& draft, int64_t now) override;
    // Stores a notice as it is (seed data, the service desk) with its index rows. Returns its id.
    static int64_t Insert(Connection& conn, const PlaceMatcher& places, const Notice& notice);
    // The row alone, for a bulk load that indexes afterwards. Returns its id.
    static int64_t InsertRow(Connection& conn, const Notice& notice);

    // Marks one of the member's own notices; false when it is not theirs, unknown, deleted,
    // or already marked so.
    bool SetMark(MarkKind kind, int64_t infoId, int64_t memberId, int64_t now) override;
    static bool SetMark(Connection& conn, MarkKind kind, int64_t infoId, int64_t memberId,
                        int64_t now);
    int64_t MaxMarkId(MarkKind kind) override;
    // Marks after `afterId`, newest first, at most `limit`.
    std::vector<Mark> MarksAfter(MarkKind kind, int64_t afterId, int limit) override;
    std::vector<Mark> OldestMarksAfter(MarkKind kind, int64_t afterId, int limit) override;

    // Kept for a second: every client asks for it on a timer.
    BoardCounts Counts(int64_t now, int64_t onlineWindow) override;

  private:
    void Changed(const Notice& n) { Announce(n); }

    // A publication as prepared before the writer's turn.
    struct PublishPlan {
        Notice notice;  // the stored form; the member's own fields are filled by the rules
        std::vector<int> places;
        int64_t dayStart = 0;
        int64_t contentHash = 0;
    };
    // The member's rights, the duplicate rule and the daily quota, on the writer; Added when
    // the notice may be stored.
    static PublishOutcome PublicationRules(Connection& conn, const NoticeDraft& d,
                                           PublishPlan& plan);

    Database& db_;
    const PlaceMatcher& places_;
    // The writer's turn only: notices the batch at work stored, by the start of their day,
    // counted once before its commit.
    std::map<int64_t, int64_t> storedByDay_;
    ListReader lists_;
    std::mutex indexerMutex_;
    std::condition_variable indexerWake_;
    bool indexerStop_ = false;
    std::thread indexer_;
    std::mutex countsMutex_;
    std::optional<std::pair<std::chrono::steady_clock::time_point, BoardCounts>> counts_;
};

}  // namespace velkor::server
