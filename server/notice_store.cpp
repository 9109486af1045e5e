#include "notice_store.h"

#include <algorithm>

#include "clock.h"
#include "notice_index.h"
#include "schema.h"
#include "wire/gbk.h"

namespace velkor::server {
namespace {

constexpr const char* kColumns =
    "SELECT n.id, n.code, n.type, n.content, n.tel, n.tel2, n.mem_go, n.net_phone, n.qq, "
    "n.user_name, n.info_class, n.flag, n.company, n.start_city, n.dealt, n.deleted, "
    "n.publish_time, n.created_at";

Notice ReadNotice(const Statement& st) {
    Notice n;
    n.id = st.Int(0);
    n.code = st.Text(1);
    n.type = static_cast<int>(st.Int(2));
    n.content = st.Text(3);
    n.tel = st.Text(4);
    n.tel2 = st.Text(5);
    n.memGo = st.Int(6);
    n.netPhone = st.Text(7);
    n.qq = st.Text(8);
    n.userName = st.Text(9);
    n.infoClass = st.Int(10);
    n.flag = st.Int(11);
    n.company = st.Text(12);
    n.startCity = st.Text(13);
    n.dealt = st.Int(14) != 0;
    n.deleted = st.Int(15) != 0;
    n.publishTime = st.Text(16);
    n.createdAt = st.Int(17);
    return n;
}

int64_t Count(Connection& conn, const SqlFilter& filter) {
    Statement st = conn.Prepare("SELECT count(*)" + filter.fromWhere);
    filter.BindTo(st);
    return st.Step() ? st.Int(0) : 0;
}

std::vector<Notice> Select(Connection& conn, const SqlFilter& filter, const std::string& tail,
                           std::initializer_list<int64_t> tailValues) {
    Statement st = conn.Prepare(std::string(kColumns) + filter.fromWhere + tail);
    int index = filter.BindTo(st);
    for (int64_t v : tailValues) st.Bind(index++, v);
    std::vector<Notice> out;
    while (st.Step()) out.push_back(ReadNotice(st));
    return out;
}

const char* KindName(MarkKind kind) { return kind == MarkKind::Deleted ? "del" : "deal"; }

bool CaseInsensitiveEqual(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

}  // namespace

Notice NoticeFromDraft(const NoticeDraft& d, const std::string& userName, int64_t memGo,
                       int64_t infoClass, int64_t at) {
    Notice n;
    n.code = d.code;
    n.type = d.type;
    n.content = d.content;
    n.tel = d.tel;
    n.tel2 = d.tel2;
    n.memGo = memGo;
    n.netPhone = d.netPhone;
    n.qq = d.qq;
    n.userName = userName;
    n.infoClass = infoClass;
    n.flag = d.memberId;
    n.company = d.company;
    n.startCity = d.startCity;
    n.publishTime = FormatLocalTime(at);
    n.createdAt = at;
    return n;
}

NoticeStore::~NoticeStore() {
    {
        std::lock_guard lock(indexerMutex_);
        indexerStop_ = true;
    }
    indexerWake_.notify_all();
    if (indexer_.joinable()) indexer_.join();
}

void NoticeStore::PrepareLists() {
    db_.Read([this](Connection& conn) { lists_.Prepare(conn); });
}

void NoticeStore::PrepareSearches() {
    db_.Read([this](Connection& conn) { lists_.PrepareSearches(conn); });
}

void NoticeStore::IndexWordsEvery(std::chrono::milliseconds period) {
    indexer_ = std::thread([this, period] {
        std::unique_lock lock(indexerMutex_);
        while (!indexerWake_.wait_for(lock, period, [this] { return indexerStop_; })) {
            lock.unlock();
            try {
                // The lists' postings: the whole board in the first round, then what arrived.
                db_.Read([this](Connection& conn) { lists_.Prepare(conn); });
                db_.Read([this](Connection& conn) { lists_.PrepareSearches(conn); });
                bool pending = db_.Read([](Connection& conn) {
                    return conn.QueryInt("SELECT max(id) FROM notices", 0) > WordsUpTo(conn);
                });
                if (pending) {
                    db_.WriteQuiet([](Connection& conn) { IndexPendingWords(conn, 20000); });
                }
            } catch (const std::exception&) {
                // A busy database: the next round takes these notices too.
            }
            lock.lock();
        }
    });
}

NoticePage NoticeStore::FirstPage(const ListQuery& query, int limit) {
    if (!query.collector) {
        return db_.Read([&](Connection& conn) { return lists_.FirstPage(conn, query, limit); });
    }
    SqlFilter filter = BuildFilter(query);
    return db_.Read([&](Connection& conn) {
        NoticePage page;
        page.total = Count(conn, filter);
        if (page.total > 0) {
            page.notices = Select(conn, filter, " ORDER BY n.id DESC LIMIT ?", {limit});
        }
        return page;
    });
}

std::vector<Notice> NoticeStore::PageAt(const ListQuery& query, int64_t start, int64_t clientTotal,
                                        int limit) {
    if (!query.collector) {
        return db_.Read([&](Connection& conn) {
            return lists_.PageAt(conn, query, start, clientTotal, limit);
        });
    }
    // A collection is small and may shrink: counted and paged directly.
    SqlFilter filter = BuildFilter(query);
    return db_.Read([&](Connection& conn) {
        int64_t total = Count(conn, filter);
        int64_t offset = start;
        if (clientTotal > 0 && total > clientTotal) offset += total - clientTotal;
        if (offset >= total) return std::vector<Notice>{};
        return Select(conn, filter, " ORDER BY n.id DESC LIMIT ? OFFSET ?", {limit, offset});
    });
}

std::vector<Notice> NoticeStore::NewerThan(const ListQuery& query, std::optional<int64_t> afterId,
                                           int limit) {
    if (!query.collector) {
        return db_.Read(
            [&](Connection& conn) { return lists_.NewerThan(conn, query, afterId, limit); });
    }
    SqlFilter filter = BuildFilter(query);
    return db_.Read([&](Connection& conn) {
        if (afterId) {
            filter.fromWhere += " AND n.id > ?";
            filter.values.emplace_back(*afterId);
            return Select(conn, filter, " ORDER BY n.id ASC LIMIT ?", {limit});
        }
        auto newest = Select(conn, filter, " ORDER BY n.id DESC LIMIT ?", {limit});
        std::reverse(newest.begin(), newest.end());
        return newest;
    });
}

std::vector<int64_t> NoticeStore::AllIds(const ListQuery& query) {
    return db_.Read([&](Connection& conn) { return lists_.AllIds(conn, query); });
}

int64_t NoticeStore::LatestNoticeOf(int64_t memberId) {
    return db_.Read([&](Connection& conn) {
        return conn.QueryInt("SELECT max(id) FROM notices WHERE flag = ?", 0, memberId);
    });
}

int64_t NoticeStore::Insert(Connection& conn, const PlaceMatcher& places, const Notice& notice) {
    Notice stored = notice;
    stored.id = InsertRow(conn, notice);
    IndexNotice(conn, places, stored);
    return stored.id;
}

int64_t NoticeStore::InsertRow(Connection& conn, const Notice& notice) {
    auto st = conn.Prepared(
        "INSERT INTO notices (code, type, content, tel, tel2, mem_go, net_phone, qq, user_name, "
        "info_class, flag, company, start_city, dealt, deleted, publish_time, created_at, "
        "content_hash) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const Notice& n = notice;
    st->BindAll(n.code, int64_t{n.type}, n.content, n.tel, n.tel2, n.memGo, n.netPhone, n.qq,
                n.userName, n.infoClass, n.flag, n.company, n.startCity, int64_t{n.dealt},
                int64_t{n.deleted}, n.publishTime, n.createdAt, ContentHash(n.content));
    st->Run();
    return conn.LastInsertId();
}

int64_t NoticeStore::NewestNoticeId() {
    return db_.Read([](Connection& conn) {
        return conn.QueryInt("SELECT coalesce(max(id), 0) FROM notices", 0);
    });
}

PublishResult NoticeStore::Publish(const NoticeDraft& d, int64_t now) {
    // What needs no database is done before the writer's turn, beside the other publishers:
    // the places, the text's hash, the stored form's time. The writer only reads the member,
    // checks the rules and stores. (Reading the member and the rules on a read connection first
    // costs more than it saves: each read after a commit starts on a changed log.)
    PublishPlan plan;
    plan.notice = NoticeFromDraft(d, d.userName, 0, 0, now);
    plan.dayStart = StartOfLocalDay(now);
    plan.contentHash = ContentHash(d.content);
    FindPlaces(places_, d.startCity, d.content, plan.places);
    return db_.WriteQuiet([&](Connection& conn) -> PublishResult {
        if (PublishOutcome outcome = PublicationRules(conn, d, plan);
            outcome != PublishOutcome::Added) {
            return {outcome, 0};
        }
        Notice n = plan.notice;
        n.id = InsertRow(conn, n);
        IndexNoticePlaces(conn, n, plan.places);
        // The counts of the whole batch in one statement each.
        if (db_.BeforeCommit(&storedByDay_, [this](Connection& c) {
                auto days = std::move(storedByDay_);
                storedByDay_.clear();
                for (const auto& [day, added] : days) CountStoredNotices(c, day, added);
            })) {
            storedByDay_.clear();
        }
        ++storedByDay_[plan.dayStart];
        db_.AfterCommit([this, n] { Changed(n); });
        return {PublishOutcome::Added, n.id};
    });
}

PublishOutcome NoticeStore::PublicationRules(Connection& conn, const NoticeDraft& d,
                                             PublishPlan& plan) {
    auto m = conn.Prepared(
        "SELECT username, activated, publish_allowed, publish_type_limit, content_limit, "
        "daily_quota, mem_go, info_class FROM members WHERE id = ?");
    m->Bind(1, d.memberId);
    if (!m->Step()) return PublishOutcome::Denied;
    int64_t typeLimit = m->Int(3), contentLimit = m->Int(4), quota = m->Int(5);
    if (m->Int(1) == 0 || m->Int(2) == 0) return PublishOutcome::Denied;
    std::string username = m->Text(0);
    if (!d.userName.empty() && !CaseInsensitiveEqual(d.userName, username)) {
        return PublishOutcome::Denied;
    }
    if ((typeLimit == 1 && d.type == 1) || (typeLimit == 2 && d.type == 0)) {
        return PublishOutcome::Denied;
    }
    if (contentLimit > 0 && static_cast<int64_t>(GbkLength(d.content)) >= contentLimit) {
        return PublishOutcome::Denied;
    }
    // The stored form carries the member's own name, class and flag.
    plan.notice.userName = std::move(username);
    plan.notice.memGo = m->Int(6);
    plan.notice.infoClass = m->Int(7);

    bool repost = d.oldId && conn.QueryInt(
                                 "SELECT count(*) FROM notices WHERE id = ? AND "
                                 "flag = ?",
                                 0, *d.oldId, d.memberId) > 0;
    // The hash finds the candidates; the text itself decides.
    if (!repost && conn.QueryInt("SELECT count(*) FROM notices WHERE flag = ? AND "
                                 "content_hash = ? AND created_at >= ? AND deleted = 0 AND "
                                 "content = ?",
                                 0, d.memberId, plan.contentHash, plan.dayStart, d.content) > 0) {
        return PublishOutcome::Duplicate;
    }
    if (quota > 0 && conn.QueryInt("SELECT count(*) FROM notices WHERE flag = ? AND "
                                   "created_at >= ?",
                                   0, d.memberId, plan.dayStart) >= quota) {
        return PublishOutcome::QuotaFull;
    }
    return PublishOutcome::Added;
}

bool NoticeStore::SetMark(MarkKind kind, int64_t infoId, int64_t memberId, int64_t now) {
    return db_.WriteQuiet([&](Connection& conn) {
        if (!SetMark(conn, kind, infoId, memberId, now)) return false;
        Notice n = ListReader::ReadById(conn, infoId);
        db_.AfterCommit([this, n] { Changed(n); });
        return true;
    });
}

bool NoticeStore::SetMark(Connection& conn, MarkKind kind, int64_t infoId, int64_t memberId,
                          int64_t now) {
    const char* column = kind == MarkKind::Deleted ? "deleted" : "dealt";
    // Both flags are read so that a deleted notice takes no further marks.
    {
        auto st = conn.Prepared("SELECT flag, dealt, deleted FROM notices WHERE id = ?");
        st->Bind(1, infoId);
        if (!st->Step()) return false;
        if (st->Int(0) != memberId || memberId <= 0) return false;
        if (st->Int(2) != 0) return false;
        if (kind == MarkKind::Dealt && st->Int(1) != 0) return false;
    }
    conn.Prepared(std::string("UPDATE notices SET ") + column + " = 1 WHERE id = ?")
        ->Bind(1, infoId)
        .Run();
    conn.Prepared("INSERT INTO marks (kind, info_id, created_at) VALUES (?, ?, ?)")
        ->BindAll(KindName(kind), infoId, now)
        .Run();
    if (kind == MarkKind::Deleted) CountDeletion(conn);
    return true;
}

int64_t NoticeStore::MaxMarkId(MarkKind kind) {
    return db_.Read([&](Connection& conn) {
        return conn.QueryInt("SELECT max(id) FROM marks WHERE kind = ?", 0, KindName(kind));
    });
}

std::vector<Mark> NoticeStore::MarksAfter(MarkKind kind, int64_t afterId, int limit) {
    return db_.Read([&](Connection& conn) {
        Statement st = conn.Prepare(
            "SELECT id, info_id FROM marks WHERE kind = ? AND id > ? ORDER BY id DESC LIMIT ?");
        st.BindAll(KindName(kind), afterId, int64_t{limit});
        std::vector<Mark> out;
        while (st.Step()) out.push_back({st.Int(0), st.Int(1)});
        return out;
    });
}

// The client's next maxid is the first id of the reply, so a backlog larger than one reply
// comes over the following polls instead of the older part being skipped.
std::vector<Mark> NoticeStore::OldestMarksAfter(MarkKind kind, int64_t afterId, int limit) {
    return db_.Read([&](Connection& conn) {
        Statement st = conn.Prepare(
            "SELECT id, info_id FROM (SELECT id, info_id FROM marks WHERE kind = ? AND id > ? "
            "ORDER BY id LIMIT ?) ORDER BY id DESC");
        st.BindAll(KindName(kind), afterId, int64_t{limit});
        std::vector<Mark> out;
        while (st.Step()) out.push_back({st.Int(0), st.Int(1)});
        return out;
    });
}

BoardCounts NoticeStore::Counts(int64_t now, int64_t onlineWindow) {
    constexpr auto kKeep = std::chrono::seconds(1);
    auto at = std::chrono::steady_clock::now();
    std::lock_guard lock(countsMutex_);
    if (counts_ && at - counts_->first < kKeep) return counts_->second;
    BoardCounts c = db_.Read([&](Connection& conn) {
        BoardCounts r;
        r.live = StoredNotices(conn) - DeletedNotices(conn);
        r.today = NoticesOfDay(conn, StartOfLocalDay(now));
        auto st = conn.Prepared("SELECT count(*) FROM presence WHERE last_seen > ?");
        st->Bind(1, now - onlineWindow);
        r.online = st->Step() ? st->Int(0) : 0;
        return r;
    });
    counts_ = {at, c};
    return c;
}

}  // namespace velkor::server
