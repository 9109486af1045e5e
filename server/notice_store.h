#pragma once
// Notices and their marks: lists, publishing with the board's rules, deal and delete marks,
// and the national count.

#include <cstdint>
#include <optional>
#include <vector>

#include "board_types.h"
#include "notice_filter.h"
#include "sqlite_db.h"

namespace velkor::server {

struct NoticePage {
    int64_t total = 0;
    std::vector<Notice> notices;
};

// What a member sends to publish. The verified flag, class and user name come from the
// member's own record, not from the request.
struct NoticeDraft {
    int64_t memberId = 0;
    std::string userName;  // must name the member when given
    std::string code;
    int type = 0;
    std::string content;   // normalised already
    std::string tel;
    std::string tel2;
    std::string netPhone;
    std::string qq;
    std::string company;
    std::string startCity;
    std::optional<int64_t> oldId;  // the member's earlier notice this one repeats
};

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
    int64_t live = 0;     // notices not deleted
    int64_t today = 0;    // notices published today
    int64_t online = 0;   // members with a presence signal inside the online window
};

class NoticeStore {
public:
    explicit NoticeStore(Database& db) : db_(db) {}

    // The first `limit` notices, newest first, with the total.
    NoticePage FirstPage(const ListQuery& query, int limit);
    // A later page: `start` is the row the client wants, counted on a list of `clientTotal`
    // rows. Notices that arrived since then push the old rows down, so the offset moves with
    // them and the client's rows stay in place.
    std::vector<Notice> PageAt(const ListQuery& query, int64_t start, int64_t clientTotal,
                               int limit);
    // Notices newer than `afterId`, oldest first, at most `limit` of them (the next call
    // continues where this one stopped). Without an id: the newest `limit`, oldest first.
    std::vector<Notice> NewerThan(const ListQuery& query, std::optional<int64_t> afterId,
                                  int limit);
    // The id of the member's latest notice, 0 when there is none.
    int64_t LatestNoticeOf(int64_t memberId);

    PublishResult Publish(const NoticeDraft& draft, int64_t now);
    // Stores a notice as it is (seed data, the service desk). Returns its id.
    static int64_t Insert(Connection& conn, const Notice& notice);

    // Marks one of the member's own notices; false when it is not theirs, unknown, deleted,
    // or already marked so.
    bool SetMark(MarkKind kind, int64_t infoId, int64_t memberId, int64_t now);
    static bool SetMark(Connection& conn, MarkKind kind, int64_t infoId, int64_t memberId,
                        int64_t now);
    int64_t MaxMarkId(MarkKind kind);
    // Marks after `afterId`, newest first, at most `limit`.
    std::vector<Mark> MarksAfter(MarkKind kind, int64_t afterId, int limit);

    BoardCounts Counts(int64_t now, int64_t onlineWindow);

private:
    Database& db_;
};

}  // namespace velkor::server
