/*
 * Keeps the board's notices, members, social data, sessions, login throttle and registration quota
 * in a shared PostgreSQL database, so several server processes can serve one board. PgStorage
 * creates the schema under a session advisory lock, recomputes the notices' place arrays when the
 * place matcher's fingerprint changes, and then builds one nested store per concern, all on one
 * connection pool. Writes that other servers must see send pg_notify on one channel, tagged with
 * this process's random node id. A background thread started by StartBackground listens on that
 * channel and hands the other nodes' changes to the local listeners. LoadFrom bulk-copies a whole
 * source database and rebuilds the running counts.
 */
#include "pg/pg_storage.h"

#include <poll.h>
#include <sys/random.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <unordered_map>

#include "clock.h"
#include "list_reader.h"
#include "member_store.h"
#include "notice_index.h"
#include "notice_store.h"
#include "password.h"
#include "schema.h"
#include "session_tokens.h"
#include "social_store.h"
#include "sqlite_db.h"
#include "wire/gbk.h"

namespace velkor::server::pg {
namespace {

// The one LISTEN/NOTIFY channel: NotifyNodes sends on it and Listen subscribes to it. The payload
// carries the sender's node id, so each server can skip the changes it made itself.
constexpr const char* kChannel = "velkor_changes";
// Transaction locks that keep ids in commit order, and the start-up lock.
constexpr int64_t kNoticeLock = 7301, kMarkLock = 7302, kStartupLock = 7303;

// Every statement is guarded by IF NOT EXISTS, so the script runs on each start and changes
// nothing on a database that already has it. pg_trgm is needed for the gin_trgm_ops indexes, which
// serve the '%word%' LIKE filters built by BuildPgFilter. The unique index on lower(username)
// makes names unique regardless of case, matching the lower() lookups in Login, Exists and
// Register.
constexpr std::string_view kSchema = R"sql(
CREATE EXTENSION IF NOT EXISTS pg_trgm;
CREATE TABLE IF NOT EXISTS members (
    id BIGSERIAL PRIMARY KEY,
    username TEXT NOT NULL,
    password_salt TEXT NOT NULL,
    password_hash TEXT NOT NULL,
    activated BIGINT NOT NULL DEFAULT 1,
    contact_name TEXT NOT NULL DEFAULT '',
    sex TEXT NOT NULL DEFAULT '',
    user_type BIGINT NOT NULL DEFAULT 0,
    company TEXT NOT NULL DEFAULT '',
    phone TEXT NOT NULL DEFAULT '',
    mobile TEXT NOT NULL DEFAULT '',
    net_phone TEXT NOT NULL DEFAULT '',
    phone2 TEXT NOT NULL DEFAULT '',
    city TEXT NOT NULL DEFAULT '',
    province TEXT NOT NULL DEFAULT '',
    county TEXT NOT NULL DEFAULT '',
    qq TEXT NOT NULL DEFAULT '',
    email TEXT NOT NULL DEFAULT '',
    address TEXT NOT NULL DEFAULT '',
    post_code TEXT NOT NULL DEFAULT '',
    id_card TEXT NOT NULL DEFAULT '',
    mem_go BIGINT NOT NULL DEFAULT 0,
    view_flag BIGINT NOT NULL DEFAULT 0,
    publish_allowed BIGINT NOT NULL DEFAULT 1,
    publish_interval BIGINT NOT NULL DEFAULT 30,
    daily_quota BIGINT NOT NULL DEFAULT 30,
    content_limit BIGINT NOT NULL DEFAULT 200,
    publish_type_limit BIGINT NOT NULL DEFAULT 0,
    info_class BIGINT NOT NULL DEFAULT 0,
    title_name TEXT NOT NULL DEFAULT '',
    title_contact TEXT NOT NULL DEFAULT '',
    registered_at BIGINT NOT NULL,
    last_login_at BIGINT,
    last_login_addr TEXT
);
CREATE UNIQUE INDEX IF NOT EXISTS members_username ON members (lower(username));
CREATE INDEX IF NOT EXISTS members_phone ON members (phone);
CREATE INDEX IF NOT EXISTS members_mobile ON members (mobile);

CREATE TABLE IF NOT EXISTS notices (
    id BIGSERIAL PRIMARY KEY,
    code TEXT NOT NULL,
    type BIGINT NOT NULL,
    content TEXT NOT NULL,
    tel TEXT NOT NULL,
    tel2 TEXT NOT NULL,
    mem_go BIGINT NOT NULL DEFAULT 0,
    net_phone TEXT NOT NULL DEFAULT '',
    qq TEXT NOT NULL DEFAULT '',
    user_name TEXT NOT NULL DEFAULT '',
    info_class BIGINT NOT NULL DEFAULT 0,
    flag BIGINT NOT NULL,
    company TEXT NOT NULL DEFAULT '',
    start_city TEXT NOT NULL DEFAULT '',
    dealt BIGINT NOT NULL DEFAULT 0,
    deleted BIGINT NOT NULL DEFAULT 0,
    publish_time TEXT NOT NULL,
    created_at BIGINT NOT NULL,
    content_hash BIGINT NOT NULL DEFAULT 0,
    -- The region names (numbers of the place table) its start city or text contains.
    places INTEGER[] NOT NULL DEFAULT '{}'
);
CREATE INDEX IF NOT EXISTS notices_flag ON notices (flag, created_at);
CREATE INDEX IF NOT EXISTS notices_dup ON notices (flag, content_hash, created_at);
CREATE INDEX IF NOT EXISTS notices_code ON notices (code, id);
CREATE INDEX IF NOT EXISTS notices_type ON notices (type, id);
-- Keywords and region names that are no place row: trigrams of text and start city.
CREATE INDEX IF NOT EXISTS notices_content_trgm ON notices USING gin (content gin_trgm_ops);
CREATE INDEX IF NOT EXISTS notices_city_trgm ON notices USING gin (start_city gin_trgm_ops);

CREATE INDEX IF NOT EXISTS notices_places ON notices USING gin (places);
-- Running counts: 'notices', 'deleted', 'day:<start of day>'.
CREATE TABLE IF NOT EXISTS board_counts (
    name TEXT PRIMARY KEY,
    value BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS board_meta (
    name TEXT PRIMARY KEY,
    value TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS marks (
    id BIGSERIAL PRIMARY KEY,
    kind TEXT NOT NULL CHECK (kind IN ('del', 'deal')),
    info_id BIGINT NOT NULL REFERENCES notices(id),
    created_at BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS marks_kind ON marks (kind, id);

CREATE TABLE IF NOT EXISTS collections (
    member_id BIGINT NOT NULL REFERENCES members(id),
    info_id BIGINT NOT NULL REFERENCES notices(id),
    created_at BIGINT NOT NULL,
    PRIMARY KEY (member_id, info_id)
);

CREATE TABLE IF NOT EXISTS friends (
    id BIGSERIAL PRIMARY KEY,
    owner_id BIGINT NOT NULL REFERENCES members(id),
    friend_id BIGINT NOT NULL REFERENCES members(id),
    company TEXT NOT NULL,
    qq TEXT NOT NULL DEFAULT '',
    net_phone TEXT NOT NULL DEFAULT '',
    UNIQUE (owner_id, friend_id)
);

CREATE TABLE IF NOT EXISTS presence (
    member_id BIGINT PRIMARY KEY REFERENCES members(id),
    last_seen BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS presence_seen ON presence (last_seen);

CREATE TABLE IF NOT EXISTS messages (
    id BIGSERIAL PRIMARY KEY,
    sender_id BIGINT NOT NULL REFERENCES members(id),
    receiver_id BIGINT NOT NULL REFERENCES members(id),
    body TEXT NOT NULL,
    sent_at BIGINT NOT NULL,
    delivered BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS messages_pending ON messages (receiver_id, delivered, sender_id);

-- Member sessions by the SHA-256 of their token (the token itself is never stored).
CREATE TABLE IF NOT EXISTS sessions (
    id BIGSERIAL PRIMARY KEY,
    token_hash TEXT NOT NULL UNIQUE,
    member_id BIGINT NOT NULL REFERENCES members(id),
    last_seen BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS sessions_member ON sessions (member_id, last_seen);

-- Registrations taken per client address, for the hourly limit.
CREATE TABLE IF NOT EXISTS registration_slots (
    id BIGSERIAL PRIMARY KEY,
    address TEXT NOT NULL,
    at_ms BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS registration_slots_address ON registration_slots (address, at_ms);

-- Failed logins by account ('a'), account and address ('p') and address ('d'), in
-- milliseconds of the wall clock.
CREATE TABLE IF NOT EXISTS login_failures (
    key TEXT PRIMARY KEY,
    failures BIGINT NOT NULL,
    last_ms BIGINT NOT NULL
);
)sql";

// ReadNotice reads these columns by position 0 to 17, so a column added here must also be read
// there at the same position. There is no FROM: callers append a Filter's fromWhere, which
// supplies the alias n.
constexpr const char* kNoticeColumns =
    "SELECT n.id, n.code, n.type, n.content, n.tel, n.tel2, n.mem_go, n.net_phone, n.qq, "
    "n.user_name, n.info_class, n.flag, n.company, n.start_city, n.dealt, n.deleted, "
    "n.publish_time, n.created_at";

// Maps one result row to a Notice by column position. dealt and deleted are stored as BIGINT and
// become true for any non-zero value.
Notice ReadNotice(const Rows& r, int row) {
    Notice n;
    n.id = r.Int(row, 0);
    n.code = r.Text(row, 1);
    n.type = static_cast<int>(r.Int(row, 2));
    n.content = r.Text(row, 3);
    n.tel = r.Text(row, 4);
    n.tel2 = r.Text(row, 5);
    n.memGo = r.Int(row, 6);
    n.netPhone = r.Text(row, 7);
    n.qq = r.Text(row, 8);
    n.userName = r.Text(row, 9);
    n.infoClass = r.Int(row, 10);
    n.flag = r.Int(row, 11);
    n.company = r.Text(row, 12);
    n.startCity = r.Text(row, 13);
    n.dealt = r.Int(row, 14) != 0;
    n.deleted = r.Int(row, 15) != 0;
    n.publishTime = r.Text(row, 16);
    n.createdAt = r.Int(row, 17);
    return n;
}

// Reserves the row count up front and keeps the query's row order.
std::vector<Notice> ReadNotices(const Rows& r) {
    std::vector<Notice> out;
    out.reserve(static_cast<size_t>(r.Count()));
    for (int i = 0; i < r.Count(); ++i) out.push_back(ReadNotice(r, i));
    return out;
}

// Reads a single notice with the full column list; std::nullopt when no row has that id.
std::optional<Notice> NoticeById(PgConnection& c, int64_t id) {
    Rows r = c.Exec(std::string(kNoticeColumns) + " FROM notices n WHERE n.id = $1", Args(id));
    if (r.Empty()) return std::nullopt;
    return ReadNotice(r, 0);
}

// Any kind other than Deleted maps to "deal". The two strings must stay equal to the values
// allowed by the CHECK constraint on marks.kind.
const char* KindName(MarkKind kind) { return kind == MarkKind::Deleted ? "del" : "deal"; }

// Folds only ASCII A–Z; every other byte, including the bytes of multibyte characters, must match
// exactly. The sizes are compared first, so "Ab" equals "aB" but "Ab" never equals "Abc".
bool CaseInsensitiveEqual(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// The FROM and WHERE of a list over `notices n` with its arguments. Region names that are
// place names go through the place rows; other names and keywords through the trigram index.
struct Filter {
    // Starts as " FROM notices n", and each clause is appended with a leading space, so the string
    // can follow any SELECT list.
    std::string fromWhere;
    Args args;
    // Param hands out $1, $2, … in call order. Each Param call is followed by exactly one
    // args.Add, which keeps placeholder numbers and argument positions aligned.
    int next = 1;
    std::string Param() { return "$" + std::to_string(next++); }
};

// Appends one condition per set field of the query, each with its own placeholder. For example,
// type 3 with publisher 9 gives " FROM notices n WHERE true AND n.type = $1 AND n.flag = $2" with
// arguments (3, 9). "WHERE true" lets every later condition begin with AND.
Filter BuildPgFilter(const ListQuery& q, const PlaceMatcher& places) {
    Filter f;
    f.fromWhere = " FROM notices n";
    // An inner join limits the list to the member's collection. It comes first, so the member id
    // is always $1 when present.
    if (q.collector) {
        f.fromWhere += " JOIN collections c ON c.info_id = n.id AND c.member_id = " + f.Param();
        f.args.Add(*q.collector);
    }
    f.fromWhere += " WHERE true";
    if (q.type != kAllTypes) {
        f.fromWhere += " AND n.type = " + f.Param();
        f.args.Add(int64_t{q.type});
    }
    if (q.publisher) {
        f.fromWhere += " AND n.flag = " + f.Param();
        f.args.Add(*q.publisher);
    }
    // The region names and the extra place codes are matched against n.code through one text
    // array. Names the matcher knows become ids tested against n.places with the array-overlap
    // operator. Unknown names fall back to LIKE on start_city and content, with both comparisons
    // sharing one placeholder. Every alternative is OR'ed inside one parenthesized group, so a
    // notice matches if any one of them holds.
    if (!q.places.empty()) {
        std::vector<std::string> codes(q.places.begin(), q.places.end());
        codes.insert(codes.end(), q.placeCodes.begin(), q.placeCodes.end());
        std::vector<int64_t> known;
        // The array's placeholder is taken before the loop, so it gets the lowest number of this
        // group, and its argument is added right after to keep the order.
        std::string any = "n.code = ANY(" + f.Param() + "::text[])";
        f.args.Add(TextArray(codes));
        for (const auto& place : q.places) {
            if (auto id = places.IdOf(place)) {
                known.push_back(*id);
                continue;
            }
            std::string p = f.Param();
            any += " OR n.start_city LIKE " + p + " OR n.content LIKE " + p;
            f.args.Add(ContainsPattern(place));
        }
        if (!known.empty()) {
            // Checked on each row while the newest are scanned, or through the GIN index for
            // a rare list.
            any += " OR n.places && " + f.Param() + "::int[]";
            f.args.Add(IntArray(known));
        }
        f.fromWhere += " AND (" + any + ")";
    }
    // A notice passes if any keyword appears in its content or start city. This group and the
    // places group are joined by AND.
    if (!q.keywords.empty()) {
        std::string any;
        for (const auto& word : q.keywords) {
            if (!any.empty()) any += " OR ";
            std::string p = f.Param();
            any += "n.content LIKE " + p + " OR n.start_city LIKE " + p;
            f.args.Add(ContainsPattern(word));
        }
        f.fromWhere += " AND (" + any + ")";
    }
    return f;
}

// Counts the rows the filter selects, using the same FROM/WHERE and arguments as the page queries.
int64_t CountOf(PgConnection& c, const Filter& f) {
    return c.Exec("SELECT count(*)" + f.fromWhere, f.args).Int(0, 0);
}

// The filter is taken by value, so the LIMIT and OFFSET placeholders added here do not leak into
// the caller's Filter. "DESC" gives newest first, since ids grow with insertion. An offset of 0
// leaves out the OFFSET clause.
std::vector<Notice> SelectPage(PgConnection& c, Filter f, const std::string& order, int64_t limit,
                               int64_t offset = 0) {
    std::string sql = std::string(kNoticeColumns) + f.fromWhere + " ORDER BY n.id " + order +
                      " LIMIT " + f.Param();
    f.args.Add(limit);
    if (offset > 0) {
        sql += " OFFSET " + f.Param();
        f.args.Add(offset);
    }
    return ReadNotices(c.Exec(sql, f.args));
}

// Upsert: a missing name starts at `by`, and an existing one grows by it. It runs in the caller's
// transaction, so the count commits or rolls back together with the row it counts.
void AddCount(PgConnection& c, const std::string& name, int64_t by) {
    c.Exec(
        "INSERT INTO board_counts (name, value) VALUES ($1, $2) ON CONFLICT (name) DO UPDATE "
        "SET value = board_counts.value + excluded.value",
        Args(name, by));
}

// Builds the board_counts key for one day, for example dayStart 86400 gives "day:86400". Insert
// and Counts must derive dayStart with the same StartOfLocalDay for the keys to meet.
std::string DayCount(int64_t dayStart) { return "day:" + std::to_string(dayStart); }

// The payload is NODE:ID:WHAT, parsed by Listen. Sent inside a transaction, a PostgreSQL
// notification is delivered only when that transaction commits, so other nodes never read a row
// that is not yet visible.
void NotifyNodes(PgConnection& c, const std::string& node, int64_t id, const char* what) {
    c.Exec("SELECT pg_notify($1, $2)",
           Args(std::string(kChannel), node + ":" + std::to_string(id) + ":" + what));
}

// A steady time as milliseconds of the wall clock, which the servers' clocks agree on. The
// difference between the two clocks is taken once, so every caller converts alike.
int64_t WallMillis(std::chrono::steady_clock::time_point at) {
    using std::chrono::duration_cast;
    using Ms = std::chrono::milliseconds;
    // Computed once on the first call; C++ makes this static's initialization thread-safe. For
    // example, with a system clock of 1,000,000 ms and a steady clock of 400 ms, the offset is
    // 999,600, and a steady time of 1,000 ms maps to 1,000,600.
    static const int64_t offset =
        duration_cast<Ms>(std::chrono::system_clock::now().time_since_epoch()).count() -
        duration_cast<Ms>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return duration_cast<Ms>(at.time_since_epoch()).count() + offset;
}

// getrandom may return fewer bytes than asked, so the loop continues until the buffer is full. An
// error or a zero return throws instead of yielding a short token. The result has two hex digits
// per byte, high nibble first: byte 163 becomes "a3", and 16 bytes give 32 characters.
std::string RandomHex(size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    size_t got = 0;
    while (got < bytes) {
        ssize_t n = getrandom(buf.data() + got, bytes - got, 0);
        if (n <= 0) throw std::runtime_error("no random bytes");
        got += static_cast<size_t>(n);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : buf) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

class PgStorage::Notices_ : public NoticeStorage {
  public:
    // Keeps its owner to reach node_ for notifications. The pool and the place matcher are held by
    // reference and must outlive this object.
    Notices_(PgStorage& owner) : owner_(owner), pool_(*owner.pool_), places_(owner.places_) {}

    // Passes a committed notice to Announce. Publish and SetMark call it after their transactions
    // return, and the listener thread calls it for changes made on other nodes.
    void Changed(const Notice& n) { Announce(n); }

    // The ids of the whole list, newest first. The filter is built outside the transaction and
    // captured by reference.
    std::vector<int64_t> AllIds(const ListQuery& q) override {
        Filter f = BuildPgFilter(q, places_);
        return pool_.Transaction(
            [&](PgConnection& c) {
                Rows r = c.Exec("SELECT n.id" + f.fromWhere + " ORDER BY n.id DESC", f.args);
                std::vector<int64_t> ids;
                ids.reserve(static_cast<size_t>(r.Count()));
                for (int i = 0; i < r.Count(); ++i) ids.push_back(r.Int(i, 0));
                return ids;
            },
            true);
    }

    // Returns 0 on an empty table, because of coalesce.
    int64_t NewestNoticeId() override {
        return pool_.With([](PgConnection& c) {
            return c.Exec("SELECT coalesce(max(id), 0) FROM notices").Int(0, 0);
        });
    }

    // The total and the first page are read in one transaction, so they come from the same
    // snapshot. When the total is 0, the page query is skipped.
    NoticePage FirstPage(const ListQuery& q, int limit) override {
        Filter f = BuildPgFilter(q, places_);
        return pool_.Transaction(
            [&](PgConnection& c) {
                NoticePage page;
                page.total = Total(c, q, f);
                if (page.total > 0) page.notices = SelectPage(c, f, "DESC", limit);
                return page;
            },
            true);
    }

    // `start` is the client's offset from the newest end. If notices arrived after the client
    // counted, the offset is moved down by their number: a client that counted 100 asking at 20,
    // with 103 now, reads from 23. Offsets in the older half are read in ascending order from the
    // oldest end, which keeps OFFSET small, and the rows are then reversed.
    std::vector<Notice> PageAt(const ListQuery& q, int64_t start, int64_t clientTotal,
                               int limit) override {
        Filter f = BuildPgFilter(q, places_);
        return pool_.Transaction(
            [&](PgConnection& c) {
                int64_t total = Total(c, q, f);
                int64_t offset = start;
                // Notices that arrived since the client counted push its rows down.
                if (clientTotal > 0 && total > clientTotal) offset += total - clientTotal;
                if (offset >= total) return std::vector<Notice>{};
                if (offset <= total / 2) return SelectPage(c, f, "DESC", limit, offset);
                // Nearer the oldest end: counted from there.
                int64_t fromOldest = std::max<int64_t>(0, total - offset - limit);
                auto page =
                    SelectPage(c, f, "ASC", std::min<int64_t>(limit, total - offset), fromOldest);
                std::reverse(page.begin(), page.end());
                return page;
            },
            true);
    }

    // Both branches return ascending ids. With afterId, it returns the oldest `limit` notices
    // after that id. Without it, it returns the newest `limit` notices, reversed into ascending
    // order.
    std::vector<Notice> NewerThan(const ListQuery& q, std::optional<int64_t> afterId,
                                  int limit) override {
        Filter f = BuildPgFilter(q, places_);
        return pool_.With([&](PgConnection& c) {
            if (afterId) {
                f.fromWhere += " AND n.id > " + f.Param();
                f.args.Add(*afterId);
                return SelectPage(c, f, "ASC", limit);
            }
            auto newest = SelectPage(c, f, "DESC", limit);
            std::reverse(newest.begin(), newest.end());
            return newest;
        });
    }

    // The highest notice id this member published.
    int64_t LatestNoticeOf(int64_t memberId) override {
        return pool_.With([&](PgConnection& c) {
            return c.Exec("SELECT max(id) FROM notices WHERE flag = $1", Args(memberId)).Int(0, 0);
        });
    }

    // Checks run in this order. A missing or inactive member, publishing not allowed, a mismatched
    // name, a forbidden type or content that is too long gives Denied. The same text already
    // posted today gives Duplicate, unless it is a repost of the member's own notice. Reaching the
    // daily quota gives QuotaFull. Only then is the notice inserted and announced. Changed runs
    // after the transaction returns, so local listeners only see committed notices.
    PublishResult Publish(const NoticeDraft& d, int64_t now) override {
        std::optional<Notice> added;
        PublishResult result = pool_.Transaction([&](PgConnection& c) -> PublishResult {
            // The member's row is locked: its quota and duplicate checks hold across servers.
            Rows m = c.Exec(
                "SELECT username, activated, publish_allowed, publish_type_limit, content_limit, "
                "daily_quota, mem_go, info_class FROM members WHERE id = $1 FOR UPDATE",
                Args(d.memberId));
            if (m.Empty()) return {PublishOutcome::Denied, 0};
            std::string username = m.Text(0, 0);
            int64_t typeLimit = m.Int(0, 3), contentLimit = m.Int(0, 4), quota = m.Int(0, 5);
            int64_t memGo = m.Int(0, 6), infoClass = m.Int(0, 7);
            if (m.Int(0, 1) == 0 || m.Int(0, 2) == 0) return {PublishOutcome::Denied, 0};
            if (!d.userName.empty() && !CaseInsensitiveEqual(d.userName, username)) {
                return {PublishOutcome::Denied, 0};
            }
            // typeLimit 1 forbids type 1 and typeLimit 2 forbids type 0; the default 0 allows
            // both.
            if ((typeLimit == 1 && d.type == 1) || (typeLimit == 2 && d.type == 0)) {
                return {PublishOutcome::Denied, 0};
            }
            // The length is measured in GBK units, and a length equal to the limit is refused:
            // with limit 200, 199 passes and 200 is Denied. A limit of 0 or less turns the check
            // off.
            if (contentLimit > 0 && static_cast<int64_t>(GbkLength(d.content)) >= contentLimit) {
                return {PublishOutcome::Denied, 0};
            }
            int64_t dayStart = StartOfLocalDay(now);
            // A repost counts only when the old id exists and belongs to this member. A repost
            // skips the duplicate check but not the quota.
            bool repost = d.oldId && !c.Exec("SELECT 1 FROM notices WHERE id = $1 AND flag = $2",
                                             Args(*d.oldId, d.memberId))
                                          .Empty();
            // content_hash narrows the search through the notices_dup index, and comparing the
            // content confirms a real match. Deleted notices from today do not count as
            // duplicates.
            if (!repost && !c.Exec("SELECT 1 FROM notices WHERE flag = $1 AND content_hash = $2 "
                                   "AND created_at >= $3 AND deleted = 0 AND content = $4",
                                   Args(d.memberId, ContentHash(d.content), dayStart, d.content))
                                .Empty()) {
                return {PublishOutcome::Duplicate, 0};
            }
            // The quota counts every notice created since local midnight, deleted ones included. A
            // quota of 0 or less means no limit.
            if (quota > 0 && c.Exec("SELECT count(*) FROM notices WHERE flag = $1 AND "
                                    "created_at >= $2",
                                    Args(d.memberId, dayStart))
                                     .Int(0, 0) >= quota) {
                return {PublishOutcome::QuotaFull, 0};
            }
            Notice n = NoticeFromDraft(d, username, memGo, infoClass, now);
            n.id = Insert(c, places_, n);
            NotifyNodes(c, owner_.node_, n.id, "new");
            added = n;
            return {PublishOutcome::Added, n.id};
        });
        if (added) Changed(*added);
        return result;
    }

    // Stores a notice with its places and counts, in the caller's transaction.
    static int64_t Insert(PgConnection& c, const PlaceMatcher& places, const Notice& n) {
        // Places are found before the advisory lock is taken, so the lock is held only for the
        // insert and the counts.
        std::vector<int> hits;
        FindPlaces(places, n.startCity, n.content, hits);
        // Serializes inserts across all servers until commit, so ids become visible in increasing
        // order. Total's cached counts depend on this.
        c.Exec("SELECT pg_advisory_xact_lock($1)", Args(kNoticeLock));
        int64_t id =
            c.Exec(
                 "INSERT INTO notices (code, type, content, tel, tel2, mem_go, net_phone, qq, "
                 "user_name, info_class, flag, company, start_city, dealt, deleted, "
                 "publish_time, created_at, content_hash, places) VALUES ($1, $2, $3, $4, $5, "
                 "$6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19::int[]) "
                 "RETURNING id",
                 Args(n.code, int64_t{n.type}, n.content, n.tel, n.tel2, n.memGo, n.netPhone, n.qq,
                      n.userName, n.infoClass, n.flag, n.company, n.startCity, n.dealt, n.deleted,
                      n.publishTime, n.createdAt, ContentHash(n.content),
                      IntArray(std::vector<int64_t>(hits.begin(), hits.end()))))
                .Int(0, 0);
        // The overall and per-day counts are raised in the same transaction as the row.
        AddCount(c, "notices", 1);
        AddCount(c, DayCount(StartOfLocalDay(n.createdAt)), 1);
        return id;
    }

    // Only the publisher (flag equal to a positive memberId) may mark, and only a notice that is
    // not deleted. A dealt notice cannot be marked dealt again, but it can still be deleted. False
    // covers a missing notice, a wrong owner and a repeated mark. FOR UPDATE makes two concurrent
    // marks on one notice take turns.
    bool SetMark(MarkKind kind, int64_t infoId, int64_t memberId, int64_t now) override {
        std::optional<Notice> marked =
            pool_.Transaction([&](PgConnection& c) -> std::optional<Notice> {
                Rows r = c.Exec("SELECT flag, dealt, deleted FROM notices WHERE id = $1 FOR UPDATE",
                                Args(infoId));
                if (r.Empty()) return std::nullopt;
                if (r.Int(0, 0) != memberId || memberId <= 0) return std::nullopt;
                if (r.Int(0, 2) != 0) return std::nullopt;
                if (kind == MarkKind::Dealt && r.Int(0, 1) != 0) return std::nullopt;
                c.Exec(kind == MarkKind::Deleted ? "UPDATE notices SET deleted = 1 WHERE id = $1"
                                                 : "UPDATE notices SET dealt = 1 WHERE id = $1",
                       Args(infoId));
                // Taken after the row update and held to commit, so mark ids become visible in
                // increasing order for readers of MarksAfter.
                c.Exec("SELECT pg_advisory_xact_lock($1)", Args(kMarkLock));
                c.Exec("INSERT INTO marks (kind, info_id, created_at) VALUES ($1, $2, $3)",
                       Args(KindName(kind), infoId, now));
                if (kind == MarkKind::Deleted) AddCount(c, "deleted", 1);
                NotifyNodes(c, owner_.node_, infoId, KindName(kind));
                // The notice is read again after the update, so listeners get its new dealt or
                // deleted state.
                return NoticeById(c, infoId);
            });
        if (!marked) return false;
        Changed(*marked);
        return true;
    }

    int64_t MaxMarkId(MarkKind kind) override {
        return pool_.With([&](PgConnection& c) {
            return c.Exec("SELECT max(id) FROM marks WHERE kind = $1", Args(KindName(kind)))
                .Int(0, 0);
        });
    }

    // The newest `limit` marks after afterId, newest first; older ones beyond the limit are
    // skipped. With marks 11 to 15 after 10 and limit 2, this returns 15, 14.
    std::vector<Mark> MarksAfter(MarkKind kind, int64_t afterId, int limit) override {
        return ReadMarks(
            "SELECT id, info_id FROM marks WHERE kind = $1 AND id > $2 ORDER BY id DESC LIMIT $3",
            kind, afterId, limit);
    }

    // The oldest `limit` marks after afterId, still returned newest first. With marks 11 to 15
    // after 10 and limit 2, this returns 12, 11.
    std::vector<Mark> OldestMarksAfter(MarkKind kind, int64_t afterId, int limit) override {
        return ReadMarks(
            "SELECT id, info_id FROM (SELECT id, info_id FROM marks WHERE kind = $1 AND id > $2 "
            "ORDER BY id LIMIT $3) m ORDER BY id DESC",
            kind, afterId, limit);
    }

    // Cached per process for one second under countsMutex_, so frequent callers cost one query a
    // second. The visible count is stored notices minus deleted ones. Today's count comes from the
    // local day's key. Online members are those seen strictly after now - onlineWindow.
    BoardCounts Counts(int64_t now, int64_t onlineWindow) override {
        constexpr auto kKeep = std::chrono::seconds(1);
        auto at = std::chrono::steady_clock::now();
        std::lock_guard lock(countsMutex_);
        if (counts_ && at - counts_->first < kKeep) return counts_->second;
        BoardCounts b = pool_.With([&](PgConnection& c) {
            Rows r = c.Exec(
                "SELECT coalesce((SELECT value FROM board_counts WHERE name = 'notices'), 0) - "
                "coalesce((SELECT value FROM board_counts WHERE name = 'deleted'), 0), "
                "coalesce((SELECT value FROM board_counts WHERE name = $1), 0), "
                "(SELECT count(*) FROM presence WHERE last_seen > $2)",
                Args(DayCount(StartOfLocalDay(now)), now - onlineWindow));
            return BoardCounts{r.Int(0, 0), r.Int(0, 1), r.Int(0, 2)};
        });
        counts_ = {at, b};
        return b;
    }

  private:
    // The number of notices on a list in the caller's snapshot. Notices never leave a list
    // (a deletion is a flag) and ids become visible in their order, so a count once made
    // up to an id stays right: only the notices after it are counted again.
    int64_t Total(PgConnection& c, const ListQuery& q, const Filter& f) {
        // Collections are counted in full every time.
        if (q.collector) return CountOf(c, f);  // a collection also shrinks
        // The newest id in this snapshot bounds the counting of new rows.
        int64_t newest = c.Exec("SELECT max(id) FROM notices").Int(0, 0);
        std::string key = ListKey(q);
        std::optional<std::pair<int64_t, int64_t>> known;
        {
            std::lock_guard lock(totalsMutex_);
            if (auto it = totals_.find(key); it != totals_.end()) known = it->second;
        }
        // The cached count reaches past this snapshot's newest id, so it cannot be used here.
        if (known && known->first > newest) return CountOf(c, f);  // an older snapshot
        Filter since = f;
        since.fromWhere += " AND n.id > " + since.Param();
        since.fromWhere += " AND n.id <= " + since.Param();
        since.args.Add(known ? known->first : int64_t{0});
        since.args.Add(newest);
        // For example, with a cache of (500, 40) and newest 520, only ids 501 to 520 are counted;
        // if 3 match, the total is 43 and the cache becomes (520, 43). Without a cache entry, the
        // range starts at 0.
        int64_t total = (known ? known->second : 0) + CountOf(c, since);
        std::lock_guard lock(totalsMutex_);
        // The cache is dropped whole once it holds kMaxTotals lists.
        if (totals_.size() >= kMaxTotals) totals_.clear();
        auto& slot = totals_[key];
        // The entry only moves forward, so a slower older snapshot cannot overwrite a newer count.
        if (newest >= slot.first) slot = {newest, total};
        return total;
    }

    // Binds the kind, afterId and limit as $1, $2 and $3 for either marks query and maps (id,
    // info_id) rows.
    std::vector<Mark> ReadMarks(const std::string& sql, MarkKind kind, int64_t afterId, int limit) {
        return pool_.With([&](PgConnection& c) {
            Rows r = c.Exec(sql, Args(KindName(kind), afterId, int64_t{limit}));
            std::vector<Mark> out;
            for (int i = 0; i < r.Count(); ++i) out.push_back({r.Int(i, 0), r.Int(i, 1)});
            return out;
        });
    }

    PgStorage& owner_;
    PgPool& pool_;
    const PlaceMatcher& places_;
    std::mutex countsMutex_;
    // The time of the last read with its counts; empty until the first call.
    std::optional<std::pair<std::chrono::steady_clock::time_point, BoardCounts>> counts_;
    static constexpr size_t kMaxTotals = 4096;
    std::mutex totalsMutex_;
    // Per ListKey: the highest id counted so far and the count up to it.
    std::unordered_map<std::string, std::pair<int64_t, int64_t>> totals_;  // up to id, count
};

// ---------------------------------------------------------------------------------------------

namespace {

// The password salt and hash sit last, at 30 and 31, after the 30 columns ReadMember reads.
// kSaltColumn must follow this position.
constexpr const char* kMemberColumns =
    "SELECT id, username, activated, contact_name, sex, user_type, company, phone, mobile, "
    "net_phone, phone2, city, province, county, qq, email, address, post_code, id_card, mem_go, "
    "view_flag, publish_allowed, publish_interval, daily_quota, content_limit, "
    "publish_type_limit, info_class, title_name, title_contact, registered_at, password_salt, "
    "password_hash FROM members";
constexpr int kSaltColumn = 30;

// Reads columns 0 to 29 in order with a running index, so a column inserted into kMemberColumns
// must be read at the same point. The password columns are never copied into the Member.
Member ReadMember(const Rows& r, int row) {
    Member m;
    int i = 0;
    m.id = r.Int(row, i++);
    m.username = r.Text(row, i++);
    m.activated = r.Int(row, i++) != 0;
    m.contactName = r.Text(row, i++);
    m.sex = r.Text(row, i++);
    m.userType = r.Int(row, i++);
    m.company = r.Text(row, i++);
    m.phone = r.Text(row, i++);
    m.mobile = r.Text(row, i++);
    m.netPhone = r.Text(row, i++);
    m.phone2 = r.Text(row, i++);
    m.city = r.Text(row, i++);
    m.province = r.Text(row, i++);
    m.county = r.Text(row, i++);
    m.qq = r.Text(row, i++);
    m.email = r.Text(row, i++);
    m.address = r.Text(row, i++);
    m.postCode = r.Text(row, i++);
    m.idCard = r.Text(row, i++);
    m.memGo = r.Int(row, i++);
    m.viewFlag = r.Int(row, i++);
    m.publishAllowed = r.Int(row, i++);
    m.publishInterval = r.Int(row, i++);
    m.dailyQuota = r.Int(row, i++);
    m.contentLimit = r.Int(row, i++);
    m.publishTypeLimit = r.Int(row, i++);
    m.infoClass = r.Int(row, i++);
    m.titleName = r.Text(row, i++);
    m.titleContact = r.Text(row, i++);
    m.registeredAt = r.Int(row, i++);
    return m;
}

}  // namespace

class PgStorage::Members_ : public MemberStorage {
  public:
    explicit Members_(PgPool& pool) : pool_(pool) {}

    // The member is looked up case-insensitively and the password is checked outside any
    // transaction. Unknown names return the default result. Only on Ok are the login time and
    // address written and today's published count read. An upgraded digest is written only if the
    // stored hash is still the one checked, so a password changed in the meantime is kept.
    LoginResult Login(const std::string& username, const std::string& password,
                      const std::string& address, int64_t now) override {
        LoginResult result;
        PasswordDigest stored;
        bool found = pool_.With([&](PgConnection& c) {
            Rows r = c.Exec(std::string(kMemberColumns) + " WHERE lower(username) = lower($1)",
                            Args(username));
            if (r.Empty()) return false;
            stored = {r.Text(0, kSaltColumn), r.Text(0, kSaltColumn + 1)};
            result.member = ReadMember(r, 0);
            return true;
        });
        if (!found) return result;
        LoginCheck check = CheckLogin(password, stored, result.member.activated);
        result.outcome = check.outcome;
        if (result.outcome != LoginOutcome::Ok) return result;
        const std::optional<PasswordDigest>& upgraded = check.upgraded;
        return pool_.Transaction([&](PgConnection& c) {
            c.Exec("UPDATE members SET last_login_at = $1, last_login_addr = $2 WHERE id = $3",
                   Args(now, address, result.member.id));
            if (upgraded) {
                c.Exec(
                    "UPDATE members SET password_salt = $1, password_hash = $2 WHERE id = $3 AND "
                    "password_hash = $4",
                    Args(upgraded->salt, upgraded->hash, result.member.id, stored.hash));
            }
            result.publishedToday =
                c.Exec("SELECT count(*) FROM notices WHERE flag = $1 AND created_at >= $2",
                       Args(result.member.id, StartOfLocalDay(now)))
                    .Int(0, 0);
            return result;
        });
    }

    // Case-insensitive, matching the unique index.
    bool Exists(const std::string& username) override {
        return pool_.With([&](PgConnection& c) {
            return !c.Exec("SELECT 1 FROM members WHERE lower(username) = lower($1)",
                           Args(username))
                        .Empty();
        });
    }

    // The password is hashed before the transaction begins, so no time is spent on it while the
    // table lock is held. SHARE ROW EXCLUSIVE conflicts with itself and with row writes, so
    // registrations on all servers run one at a time and the name and telephone checks stay true
    // until commit.
    RegisterOutcome Register(const Member& m, const std::string& password) override {
        PasswordDigest digest = HashPassword(password);
        return pool_.Transaction([&](PgConnection& c) {
            // One registration at a time: the name and telephone checks hold across servers.
            c.Exec("LOCK TABLE members IN SHARE ROW EXCLUSIVE MODE");
            if (!c.Exec("SELECT 1 FROM members WHERE lower(username) = lower($1)", Args(m.username))
                     .Empty()) {
                return RegisterOutcome::NameTaken;
            }
            // Each non-empty phone or mobile is checked against both telephone columns of every
            // member, so a number taken as a mobile also blocks it as a phone.
            for (const std::string& tel : {m.phone, m.mobile}) {
                if (tel.empty()) continue;
                if (!c.Exec("SELECT 1 FROM members WHERE phone = $1 OR mobile = $1", Args(tel))
                         .Empty()) {
                    return RegisterOutcome::PhoneTaken;
                }
            }
            c.Exec(
                "INSERT INTO members (username, password_salt, password_hash, activated, "
                "contact_name, sex, user_type, company, phone, mobile, net_phone, phone2, city, "
                "province, county, qq, email, address, post_code, id_card, mem_go, view_flag, "
                "publish_allowed, publish_interval, daily_quota, content_limit, "
                "publish_type_limit, info_class, title_name, title_contact, registered_at) "
                "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, "
                "$17, $18, $19, $20, $21, $22, $23, $24, $25, $26, $27, $28, $29, $30, $31)",
                Args(m.username, digest.salt, digest.hash, m.activated, m.contactName, m.sex,
                     m.userType, m.company, m.phone, m.mobile, m.netPhone, m.phone2, m.city,
                     m.province, m.county, m.qq, m.email, m.address, m.postCode, m.idCard, m.memGo,
                     m.viewFlag, m.publishAllowed, m.publishInterval, m.dailyQuota, m.contentLimit,
                     m.publishTypeLimit, m.infoClass, m.titleName, m.titleContact, m.registeredAt));
            return RegisterOutcome::Created;
        });
    }

    // Changes the password only for an activated member whose last login came from `address`;
    // otherwise nothing is written and the result is false.
    bool ChangePassword(int64_t memberId, const std::string& password,
                        const std::string& address) override {
        PasswordDigest digest = HashPassword(password);
        return pool_.With([&](PgConnection& c) {
            return c.Exec(
                        "UPDATE members SET password_salt = $1, password_hash = $2 WHERE id = "
                        "$3 AND activated = 1 AND last_login_addr = $4",
                        Args(digest.salt, digest.hash, memberId, address))
                       .Affected() > 0;
        });
    }

    std::optional<Member> Find(int64_t memberId) override {
        return pool_.With([&](PgConnection& c) -> std::optional<Member> {
            Rows r = c.Exec(std::string(kMemberColumns) + " WHERE id = $1", Args(memberId));
            if (r.Empty()) return std::nullopt;
            return ReadMember(r, 0);
        });
    }

  private:
    PgPool& pool_;
};

// ---------------------------------------------------------------------------------------------

class PgStorage::Social_ : public SocialStorage {
  public:
    // node_ tags message notifications so Listen can skip this process's own.
    Social_(PgPool& pool, const std::string& node) : pool_(pool), node_(node) {}

    // False when the member or the notice does not exist, or when the pair is already collected
    // (ON CONFLICT DO NOTHING).
    bool Collect(int64_t memberId, int64_t infoId, int64_t now) override {
        return pool_.With([&](PgConnection& c) {
            return c.Exec(
                        "INSERT INTO collections (member_id, info_id, created_at) "
                        "SELECT $1, $2, $3 WHERE EXISTS (SELECT 1 FROM members WHERE id = $1) "
                        "AND EXISTS (SELECT 1 FROM notices WHERE id = $2) ON CONFLICT DO NOTHING",
                        Args(memberId, infoId, now))
                       .Affected() > 0;
        });
    }

    // False when the notice was not in the member's collection.
    bool Uncollect(int64_t memberId, int64_t infoId) override {
        return pool_.With([&](PgConnection& c) {
            return c.Exec("DELETE FROM collections WHERE member_id = $1 AND info_id = $2",
                          Args(memberId, infoId))
                       .Affected() > 0;
        });
    }

    // The entries in the order they were added, since ids grow.
    std::vector<FriendEntry> Friends(int64_t ownerId) override {
        return pool_.With([&](PgConnection& c) {
            Rows r = c.Exec(
                "SELECT id, company, qq, net_phone, friend_id FROM friends WHERE owner_id = $1 "
                "ORDER BY id",
                Args(ownerId));
            std::vector<FriendEntry> out;
            for (int i = 0; i < r.Count(); ++i) {
                out.push_back({r.Int(i, 0), r.Text(i, 1), r.Text(i, 2), r.Text(i, 3), r.Int(i, 4)});
            }
            return out;
        });
    }

    // Adding oneself is refused before any query. A missing member or an existing pair yields no
    // RETURNING row, so std::nullopt; otherwise the new entry's id is returned.
    std::optional<int64_t> AddFriend(int64_t ownerId, const FriendEntry& e) override {
        if (ownerId == e.friendId) return std::nullopt;
        return pool_.With([&](PgConnection& c) -> std::optional<int64_t> {
            Rows r = c.Exec(
                "INSERT INTO friends (owner_id, friend_id, company, qq, net_phone) "
                "SELECT $1, $2, $3, $4, $5 WHERE EXISTS (SELECT 1 FROM members WHERE id = $1) "
                "AND EXISTS (SELECT 1 FROM members WHERE id = $2) ON CONFLICT DO NOTHING "
                "RETURNING id",
                Args(ownerId, e.friendId, e.company, e.qq, e.netPhone));
            if (r.Empty()) return std::nullopt;
            return r.Int(0, 0);
        });
    }

    // Only the owner's own entry is removed.
    bool DeleteFriend(int64_t ownerId, int64_t entryId) override {
        return pool_.With([&](PgConnection& c) {
            return c.Exec("DELETE FROM friends WHERE id = $1 AND owner_id = $2",
                          Args(entryId, ownerId))
                       .Affected() > 0;
        });
    }

    // Inserts or refreshes last_seen; for an unknown member id nothing is written.
    void SetOnline(int64_t memberId, int64_t now) override {
        pool_.With([&](PgConnection& c) {
            c.Exec(
                "INSERT INTO presence (member_id, last_seen) SELECT $1, $2 WHERE EXISTS "
                "(SELECT 1 FROM members WHERE id = $1) ON CONFLICT (member_id) DO UPDATE SET "
                "last_seen = excluded.last_seen",
                Args(memberId, now));
        });
    }

    void SetOffline(int64_t memberId) override {
        pool_.With([&](PgConnection& c) {
            c.Exec("DELETE FROM presence WHERE member_id = $1", Args(memberId));
        });
    }

    // Online means seen strictly after now - window.
    bool IsOnline(int64_t memberId, int64_t now, int64_t window) override {
        return pool_.With([&](PgConnection& c) {
            return !c.Exec("SELECT 1 FROM presence WHERE member_id = $1 AND last_seen > $2",
                           Args(memberId, now - window))
                        .Empty();
        });
    }

    // The other servers hear of the message ("chat:<receiver>") for their watchers.
    bool Send(int64_t senderId, int64_t receiverId, const std::string& body, int64_t now) override {
        // The insert and the notification share one transaction, so other nodes are told only
        // after commit. BIGSERIAL ids start at 1, so 0 means that one of the members does not
        // exist. This process's watchers are told directly through AnnounceMessage after commit.
        const int64_t id = pool_.Transaction([&](PgConnection& c) -> int64_t {
            Rows r = c.Exec(
                "INSERT INTO messages (sender_id, receiver_id, body, sent_at, delivered) "
                "SELECT $1, $2, $3, $4, 0 WHERE EXISTS (SELECT 1 FROM members WHERE id = "
                "$1) AND EXISTS (SELECT 1 FROM members WHERE id = $2) RETURNING id",
                Args(senderId, receiverId, body, now));
            if (r.Empty()) return 0;
            const int64_t stored = r.Int(0, 0);
            NotifyNodes(c, node_, stored, ("chat:" + std::to_string(receiverId)).c_str());
            return stored;
        });
        if (id == 0) return false;
        AnnounceMessage(receiverId, id);
        return true;
    }

    int64_t NewestPendingMessage(int64_t receiverId) override {
        return pool_.With([&](PgConnection& c) {
            return c
                .Exec(
                    "SELECT coalesce(max(id), 0) FROM messages WHERE receiver_id = $1 AND "
                    "delivered = 0",
                    Args(receiverId))
                .Int(0, 0);
        });
    }

    // Each sender with undelivered messages, shown by company or, when that is empty, by contact
    // name, ordered by the sender's first pending message.
    std::vector<ChatSender> PendingSenders(int64_t receiverId) override {
        return pool_.With([&](PgConnection& c) {
            Rows r = c.Exec(
                "SELECT CASE WHEN m.company <> '' THEN m.company ELSE m.contact_name END, m.qq, "
                "m.net_phone, m.id FROM members m JOIN (SELECT sender_id, min(id) AS first "
                "FROM messages WHERE receiver_id = $1 AND delivered = 0 GROUP BY sender_id) p "
                "ON p.sender_id = m.id ORDER BY p.first",
                Args(receiverId));
            std::vector<ChatSender> out;
            for (int i = 0; i < r.Count(); ++i) {
                out.push_back({r.Text(i, 0), r.Text(i, 1), r.Text(i, 2), r.Int(i, 3)});
            }
            return out;
        });
    }

    // UPDATE … RETURNING gives no row order, so the messages are sorted by id, which is send
    // order.
    std::vector<ChatMessage> TakeMessages(int64_t senderId, int64_t receiverId) override {
        // One statement: two servers asked at once hand each message out once.
        return pool_.With([&](PgConnection& c) {
            Rows r = c.Exec(
                "UPDATE messages SET delivered = 1 WHERE sender_id = $1 AND receiver_id = $2 "
                "AND delivered = 0 RETURNING id, sent_at, body",
                Args(senderId, receiverId));
            std::vector<ChatMessage> out;
            for (int i = 0; i < r.Count(); ++i)
                out.push_back({r.Int(i, 0), r.Int(i, 1), r.Text(i, 2)});
            std::sort(out.begin(), out.end(),
                      [](const ChatMessage& a, const ChatMessage& b) { return a.id < b.id; });
            return out;
        });
    }

  private:
    PgPool& pool_;
    const std::string node_;
};

// ---------------------------------------------------------------------------------------------

// Sessions are asked of the database on every check, so a session ended through one server
// is refused by all at once; the last-seen time is written at most once a minute.
class PgStorage::Sessions_ : public SessionStorage {
  public:
    explicit Sessions_(PgPool& pool) : pool_(pool) {}

    // Only the SHA-256 of the token is stored, and the 32-hex-digit token is returned to the
    // caller. The sweep of idle sessions runs at most once per kTokenRecheckSeconds per process.
    // The final delete keeps only the member's kTokensPerMember sessions most recently seen, the
    // new one included.
    std::string Issue(int64_t member, int64_t now) override {
        std::string token = RandomHex(16);
        std::string hash = Sha256Hex(token);
        bool sweep = false;
        {
            std::lock_guard lock(mutex_);
            if (now - lastSweep_ >= kTokenRecheckSeconds) {
                lastSweep_ = now;
                sweep = true;
            }
        }
        pool_.Transaction([&](PgConnection& c) {
            if (sweep)
                c.Exec("DELETE FROM sessions WHERE last_seen < $1", Args(now - kTokenIdleSeconds));
            c.Exec("INSERT INTO sessions (token_hash, member_id, last_seen) VALUES ($1, $2, $3)",
                   Args(hash, member, now));
            c.Exec(
                "DELETE FROM sessions WHERE id IN (SELECT id FROM sessions WHERE member_id = $1 "
                "ORDER BY last_seen DESC, id DESC OFFSET $2)",
                Args(member, static_cast<int64_t>(kTokensPerMember)));
        });
        return token;
    }

    // An empty token is refused without a query. An idle session is deleted and refused. The
    // last-seen time is written only once kTokenRecheckSeconds have passed, and that write also
    // confirms the row still exists.
    std::optional<int64_t> Holder(std::string_view token, int64_t now) override {
        if (token.empty()) return std::nullopt;
        std::string hash = Sha256Hex(token);
        return pool_.With([&](PgConnection& c) -> std::optional<int64_t> {
            Rows r = c.Exec("SELECT member_id, last_seen FROM sessions WHERE token_hash = $1",
                            Args(hash));
            if (r.Empty()) return std::nullopt;
            int64_t member = r.Int(0, 0), seen = r.Int(0, 1);
            if (now - seen > kTokenIdleSeconds) {
                // The condition on last_seen keeps a session that another server refreshed in the
                // meantime.
                c.Exec("DELETE FROM sessions WHERE token_hash = $1 AND last_seen < $2",
                       Args(hash, now - kTokenIdleSeconds));
                return std::nullopt;
            }
            if (now - seen >= kTokenRecheckSeconds) {
                // Ended meanwhile (signed off, another login past the bound): refused.
                if (c.Exec("UPDATE sessions SET last_seen = greatest(last_seen, $1) WHERE "
                           "token_hash = $2",
                           Args(now, hash))
                        .Affected() == 0) {
                    return std::nullopt;
                }
            }
            return member;
        });
    }

    // Ends the session on every server at once, since Holder asks the database each time.
    void Forget(std::string_view token) override {
        if (token.empty()) return;
        std::string hash = Sha256Hex(token);
        pool_.With([&](PgConnection& c) {
            c.Exec("DELETE FROM sessions WHERE token_hash = $1", Args(hash));
        });
    }

  private:
    PgPool& pool_;
    std::mutex mutex_;
    int64_t lastSweep_ = 0;
};

// ---------------------------------------------------------------------------------------------

// The login throttle's rules (login_throttle.h) over records in the database, so a guesser
// gets no more attempts from spreading them over the servers. Attempts on one account are
// checked one at a time across all servers (a transaction lock on the account's name). The
// callers' steady times become wall-clock times, which the servers' clocks agree on.
class PgStorage::Throttle_ : public LoginThrottle {
  public:
    explicit Throttle_(PgPool& pool) : pool_(pool) {}

    // Returns false when a pause applies. Otherwise it counts this attempt as a failure on all
    // three keys before the password is checked, and Succeeded takes that back. With failures f at
    // or above the free number, the pause is 1000 << min(f - free, 6) ms, capped at kLongestMs,
    // counted from the last attempt. For example, free 3 and f 5 give 4000 ms.
    bool Begin(std::string_view account, std::string_view address, Clock::time_point at) override {
        const int64_t now = WallMillis(at);
        const Keys k(account, address);
        bool sweep = false;
        {
            std::lock_guard lock(mutex_);
            // Stale rows are swept at most once a minute per process.
            if (now - lastSweep_ >= 60'000) {
                lastSweep_ = now;
                sweep = true;
            }
        }
        return pool_.Transaction([&](PgConnection& c) {
            // hashtext maps the account key to one lock number. Two accounts that hash alike only
            // wait for each other.
            c.Exec("SELECT pg_advisory_xact_lock(hashtext($1))", Args(k.account));
            if (sweep)
                c.Exec("DELETE FROM login_failures WHERE last_ms < $1", Args(now - kMemoryMs));
            Rows r = c.Exec(
                "SELECT key, failures, last_ms FROM login_failures WHERE key = ANY($1::text[])",
                Args(TextArray({k.account, k.pair, k.address})));
            std::unordered_map<std::string, std::pair<int64_t, int64_t>> rec;
            for (int i = 0; i < r.Count(); ++i) rec[r.Text(i, 0)] = {r.Int(i, 1), r.Int(i, 2)};
            auto failures = [&](const std::string& key) -> int64_t {
                auto it = rec.find(key);
                // A record older than kMemoryMs counts as no failures.
                if (it == rec.end() || now - it->second.second > kMemoryMs) return 0;
                return it->second.first;
            };
            auto waiting = [&](const std::string& key, int64_t free) {
                int64_t f = failures(key);
                if (f < free) return false;
                int64_t over = std::min<int64_t>(f - free, 6);
                int64_t pause = std::min<int64_t>(int64_t{1000} << over, kLongestMs);
                return now - rec[key].second < pause;
            };
            // The account-wide pause applies only to an address that has itself failed on this
            // account, so other addresses' failures alone do not lock it out.
            const bool failedHere = failures(k.pair) > 0;
            if (waiting(k.address, kFreeAddressFailures) || waiting(k.pair, kFreeAccountFailures) ||
                (failedHere && waiting(k.account, kFreeAccountFailures))) {
                return false;
            }
            // A stale record restarts at 1 instead of growing; a fresh one grows by one.
            for (const std::string& key : {k.address, k.pair, k.account}) {
                c.Exec(
                    "INSERT INTO login_failures (key, failures, last_ms) VALUES ($1, 1, $2) "
                    "ON CONFLICT (key) DO UPDATE SET failures = CASE WHEN "
                    "login_failures.failures > 0 AND $2 - login_failures.last_ms > $3 THEN 1 "
                    "ELSE login_failures.failures + 1 END, last_ms = $2",
                    Args(key, now, kMemoryMs));
            }
            return true;
        });
    }

    // Clears the account's and the pair's failures and takes back the address's one counted
    // failure, deleting the address row once it reaches zero. Other failures from that address
    // stay.
    void Succeeded(std::string_view account, std::string_view address) override {
        const Keys k(account, address);
        pool_.Transaction([&](PgConnection& c) {
            c.Exec("SELECT pg_advisory_xact_lock(hashtext($1))", Args(k.account));
            c.Exec("DELETE FROM login_failures WHERE key = $1 OR key = $2",
                   Args(k.account, k.pair));
            c.Exec("UPDATE login_failures SET failures = failures - 1 WHERE key = $1",
                   Args(k.address));
            c.Exec("DELETE FROM login_failures WHERE key = $1 AND failures <= 0", Args(k.address));
        });
    }

  private:
    static constexpr int64_t kMemoryMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(kMemory).count();
    static constexpr int64_t kLongestMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(kLongestPause).count();

    struct Keys {
        Keys(std::string_view name, std::string_view addr) {
            std::string lower(name);
            for (char& ch : lower) {
                if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            }
            account = "a" + lower;
            // U+001F is in neither a name nor an address.
            pair = "p" + lower + '\x1f' + std::string(addr);
            address = "d" + std::string(addr);
        }
        std::string account, pair, address;
    };

    PgPool& pool_;
    std::mutex mutex_;
    int64_t lastSweep_ = 0;
};

// ---------------------------------------------------------------------------------------------

// The registrations per address and hour over rows in the database: an address gets its
// hour's registrations once, whichever servers it reaches.
class PgStorage::Quota_ : public RegistrationQuota {
  public:
    // A perHour of 0 or less turns the limit off.
    Quota_(PgPool& pool, int perHour)
        : RegistrationQuota(perHour), pool_(pool), perHour_(perHour) {}

    // A sliding window: slots older than kWindowMs are deleted, and a registration is refused once
    // the address holds perHour slots. With perHour 3 and three slots inside the window, the
    // result is false. The per-address advisory lock makes the count and the insert one step
    // across servers.
    bool Take(std::string_view address, Clock::time_point at) override {
        if (perHour_ <= 0) return true;
        const int64_t now = WallMillis(at);
        const std::string addr(address);
        return pool_.Transaction([&](PgConnection& c) {
            c.Exec("SELECT pg_advisory_xact_lock(hashtext($1))", Args("registration " + addr));
            c.Exec("DELETE FROM registration_slots WHERE address = $1 AND at_ms <= $2",
                   Args(addr, now - kWindowMs));
            if (c.Exec("SELECT count(*) FROM registration_slots WHERE address = $1", Args(addr))
                    .Int(0, 0) >= perHour_) {
                return false;
            }
            c.Exec("INSERT INTO registration_slots (address, at_ms) VALUES ($1, $2)",
                   Args(addr, now));
            return true;
        });
    }

    // Hands back the address's most recent slot.
    void Return(std::string_view address) override {
        if (perHour_ <= 0) return;
        pool_.With([&](PgConnection& c) {
            c.Exec(
                "DELETE FROM registration_slots WHERE id = (SELECT max(id) FROM "
                "registration_slots WHERE address = $1)",
                Args(std::string(address)));
        });
    }

  private:
    static constexpr int64_t kWindowMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(kWindow).count();
    PgPool& pool_;
    const int perHour_;
};

// ---------------------------------------------------------------------------------------------

PgStorage::PgStorage(std::string url, const PlaceMatcher& places, size_t connections)
    : url_(std::move(url)),
      places_(places),
      node_(RandomHex(8)),
      pool_(std::make_unique<PgPool>(url_, connections)) {
    // Schema creation and the place refresh run under one database-wide lock, so servers starting
    // together do not run them at the same time.
    WithStartupLock([&] {
        pool_->With([&](PgConnection& c) {
            c.Script("SET client_min_messages = warning");
            c.Script(std::string(kSchema));
            // The places were found with one set of names; other names need them found again.
            Rows r = c.Exec("SELECT value FROM board_meta WHERE name = 'places'");
            // A missing or different fingerprint means the stored place arrays were found with
            // other names and are recomputed.
            if (r.Empty() || r.Text(0, 0) != places_.Fingerprint()) {
                bool hasNotices = !c.Exec("SELECT 1 FROM notices LIMIT 1").Empty();
                if (hasNotices) {
                    // Script runs outside Exec's per-call handling, so BEGIN and COMMIT are sent
                    // explicitly. The temporary table is dropped on commit.
                    c.Script("BEGIN");
                    Rows all = c.Exec("SELECT id, start_city, content FROM notices");
                    std::string data;
                    std::vector<int> hits;
                    for (int i = 0; i < all.Count(); ++i) {
                        FindPlaces(places_, all.Text(i, 1), all.Text(i, 2), hits);
                        data += all.Text(i, 0) + "\t" +
                                IntArray(std::vector<int64_t>(hits.begin(), hits.end())) + "\n";
                    }
                    c.Script(
                        "CREATE TEMP TABLE found_places (id BIGINT, places INTEGER[]) ON COMMIT "
                        "DROP");
                    // All rows are sent in one COPY and applied in one UPDATE, instead of one
                    // UPDATE per notice.
                    c.Copy("COPY found_places (id, places) FROM STDIN", data);
                    c.Script(
                        "UPDATE notices n SET places = f.places FROM found_places f WHERE f.id = "
                        "n.id");
                    c.Script("COMMIT");
                }
                // The fingerprint is recorded even on an empty board, so the next start skips this
                // work.
                c.Exec(
                    "INSERT INTO board_meta (name, value) VALUES ('places', $1) ON CONFLICT "
                    "(name) DO UPDATE SET value = excluded.value",
                    Args(places_.Fingerprint()));
            }
        });
    });
    // The stores are built after the schema exists; the registration quota is created later on
    // demand.
    notices_ = std::make_unique<Notices_>(*this);
    members_ = std::make_unique<Members_>(*pool_);
    social_ = std::make_unique<Social_>(*pool_, node_);
    sessions_ = std::make_unique<Sessions_>(*pool_);
    throttle_ = std::make_unique<Throttle_>(*pool_);
}

// The listener checks stop_ after each poll of at most 200 ms or each 100 ms sleep, so join
// returns soon after.
PgStorage::~PgStorage() {
    stop_ = true;
    if (listener_.joinable()) listener_.join();
}

NoticeStorage& PgStorage::Notices() { return *notices_; }
MemberStorage& PgStorage::Members() { return *members_; }
SocialStorage& PgStorage::Social() { return *social_; }
SessionStorage& PgStorage::Sessions() { return *sessions_; }
LoginThrottle* PgStorage::SharedLoginThrottle() { return throttle_.get(); }

// The first call fixes perHour; later calls get the same quota whatever they pass.
RegistrationQuota* PgStorage::SharedRegistrationQuota(int perHour) {
    std::lock_guard lock(quotaMutex_);
    if (!quota_) quota_ = std::make_unique<Quota_>(*pool_, perHour);
    return quota_.get();
}

// Uses its own connection because an advisory lock belongs to a session, so pooled connections
// stay free for the work.
void PgStorage::WithStartupLock(const std::function<void()>& work) {
    PgConnection lockConn(url_);
    lockConn.Exec("SELECT pg_advisory_lock($1)", Args(kStartupLock));
    work();
    lockConn.Exec("SELECT pg_advisory_unlock($1)", Args(kStartupLock));
}

// True only when neither members nor notices has a row.
bool PgStorage::Empty() {
    return pool_->With([](PgConnection& c) {
        return c.Exec("SELECT 1 FROM members LIMIT 1").Empty() &&
               c.Exec("SELECT 1 FROM notices LIMIT 1").Empty();
    });
}

// A second call does nothing while the thread is running.
void PgStorage::StartBackground() {
    if (listener_.joinable()) return;
    listener_ = std::thread([this] { Listen(); });
}

// Waits for the change notices of the other servers. While it is not listening (the database
// went away), changes may be missed: every stored reply is dropped when it starts to listen
// again, and each notice named is read and handed to the change listener.
void PgStorage::Listen() {
    // generation_ is raised on every connect, every loss and every notice that cannot be read.
    std::unique_ptr<PgConnection> conn;
    bool reported = false;
    while (!stop_) {
        if (!conn || conn->Broken()) {
            conn.reset();
            try {
                conn = std::make_unique<PgConnection>(url_);
                conn->Script(std::string("LISTEN ") + kChannel);
                ++generation_;
                if (reported) std::cerr << "database reachable again" << std::endl;
                reported = false;
            } catch (const std::exception& e) {
                conn.reset();
                if (!reported) std::cerr << "database unreachable: " << e.what() << std::endl;
                reported = true;
                ++generation_;
                // Waits about half a second between attempts, in steps short enough to notice
                // stop_.
                for (int i = 0; i < 5 && !stop_; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                continue;
            }
        }
        pollfd p{PQsocket(conn->Handle()), POLLIN, 0};
        // The 200 ms timeout lets the loop check stop_ and the connection state even when no
        // notification arrives.
        int ready = ::poll(&p, 1, 200);
        if (ready < 0) continue;
        if (ready > 0 && PQconsumeInput(conn->Handle()) == 0) {
            conn.reset();
            ++generation_;
            continue;
        }
        // NODE:ID:WHAT, where WHAT is "chat:RECEIVER" for a message and names the change of a
        // notice otherwise.
        std::vector<int64_t> ids;
        std::vector<std::pair<int64_t, int64_t>> messages;  // receiver, message id
        while (PGnotify* n = PQnotifies(conn->Handle())) {
            std::string payload = n->extra ? n->extra : "";
            PQfreemem(n);
            size_t a = payload.find(':');
            // Payloads without a colon, and changes this node made itself, are skipped.
            if (a == std::string::npos || payload.substr(0, a) == node_) continue;
            size_t b = payload.find(':', a + 1);
            try {
                // When there is no second colon, b is npos and the substring runs to the end,
                // leaving `what` empty. Malformed numbers throw and the entry is dropped by the
                // empty catch.
                const int64_t id = std::stoll(payload.substr(a + 1, b - a - 1));
                std::string_view what = b == std::string::npos
                                            ? std::string_view{}
                                            : std::string_view(payload).substr(b + 1);
                if (what.starts_with("chat:")) {
                    messages.emplace_back(std::stoll(std::string(what.substr(5))), id);
                } else {
                    ids.push_back(id);
                }
            } catch (const std::exception&) {
            }
        }
        // Messages need no database read, so they are announced before the connection is checked.
        for (const auto& [receiver, id] : messages) social_->AnnounceMessage(receiver, id);
        if (PQstatus(conn->Handle()) != CONNECTION_OK) {
            conn.reset();
            ++generation_;
            continue;
        }
        for (int64_t id : ids) {
            try {
                // Each changed notice is read again through the pool, so listeners get its
                // committed state.
                auto notice = pool_->With([&](PgConnection& c) { return NoticeById(c, id); });
                if (notice) notices_->Changed(*notice);
            } catch (const std::exception&) {
                // Not readable now: no reply can be trusted.
                ++generation_;
            }
        }
    }
}

// Takes each table's columns from the source, so the source column names must exist in the target
// schema. All tables are copied in one transaction in an order in which referenced rows come
// first. Notices get an extra places column computed here. Returns the number of notices copied.
int64_t PgStorage::LoadFrom(Database& source) {
    // Every table of the board, in an order that keeps references valid.
    static const char* kTables[] = {"members", "notices",  "marks",   "collections",
                                    "friends", "presence", "messages"};
    int64_t copied = 0;
    source.Read([&](Connection& src) {
        pool_->Transaction([&](PgConnection& c) {
            for (const char* table : kTables) {
                std::vector<std::string> columns;
                {
                    Statement info = src.Prepare(std::string("PRAGMA table_info(") + table + ")");
                    while (info.Step()) columns.push_back(info.Text(1));
                }
                std::string list;
                for (const auto& col : columns) list += (list.empty() ? "" : ", ") + col;
                Statement rows = src.Prepare("SELECT " + list + " FROM " + table);
                std::string data;
                std::vector<int> hits;
                bool isNotices = std::string_view(table) == "notices";
                // Column numbers of what the places need.
                auto col = [&](std::string_view name) {
                    return static_cast<int>(std::find(columns.begin(), columns.end(), name) -
                                            columns.begin());
                };
                int cityCol = col("start_city"), contentCol = col("content");
                std::string copy = std::string("COPY ") + table + " (" + list +
                                   (isNotices ? ", places" : "") + ") FROM STDIN";
                while (rows.Step()) {
                    for (size_t i = 0; i < columns.size(); ++i) {
                        if (i) data += '\t';
                        // NULL is written as \N, COPY's text-format null.
                        if (rows.IsNull(static_cast<int>(i))) {
                            data += "\\N";
                        } else {
                            AppendCopyField(data, rows.Text(static_cast<int>(i)));
                        }
                    }
                    if (isNotices) {
                        ++copied;
                        FindPlaces(places_, rows.Text(cityCol), rows.Text(contentCol), hits);
                        data += '\t';
                        data += IntArray(std::vector<int64_t>(hits.begin(), hits.end()));
                    }
                    data += '\n';
                    // The buffer is sent whenever it grows past 8 << 20 bytes (8,388,608), so
                    // memory stays bounded for large tables.
                    if (data.size() > (8u << 20)) {
                        c.Copy(copy, data);
                        data.clear();
                    }
                }
                if (!data.empty()) c.Copy(copy, data);
                // Moves the id sequence past the copied ids, to at least 1 for an empty table, so
                // new rows do not collide with them.
                if (std::find(columns.begin(), columns.end(), "id") != columns.end()) {
                    c.Script(std::string("SELECT setval(pg_get_serial_sequence('") + table +
                             "', 'id'), greatest((SELECT max(id) FROM " + table + "), 1))");
                }
            }
            // The running counts are rebuilt from the copied rows instead of being copied.
            c.Script(
                "DELETE FROM board_counts; "
                "INSERT INTO board_counts (name, value) SELECT 'notices', count(*) FROM notices; "
                "INSERT INTO board_counts (name, value) SELECT 'deleted', count(*) FROM notices "
                "WHERE deleted <> 0;");
            // Days as the server counts them (local midnight), from the stored times.
            std::map<int64_t, int64_t> perDay;
            // Grouping by created_at first and then folding into local days matches how Insert
            // keys each day.
            Rows times = c.Exec("SELECT created_at, count(*) FROM notices GROUP BY created_at");
            for (int i = 0; i < times.Count(); ++i) {
                perDay[StartOfLocalDay(times.Int(i, 0))] += times.Int(i, 1);
            }
            for (const auto& [day, n] : perDay) AddCount(c, DayCount(day), n);
            // Refreshes planner statistics after the bulk load.
            c.Script("ANALYZE");
        });
    });
    // Raised so that replies cached before the load are not reused.
    ++generation_;
    return copied;
}

}  // namespace velkor::server::pg
