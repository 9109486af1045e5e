#include "notice_index.h"

#include <algorithm>
#include <map>
#include <vector>

#include "clock.h"

namespace velkor::server {
namespace {

void AddCount(Connection& conn, const std::string& name, int64_t by) {
    conn.Prepared(
            "INSERT INTO board_counts (name, value) VALUES (?1, ?2) "
            "ON CONFLICT (name) DO UPDATE SET value = value + ?2")
        ->BindAll(name, by)
        .Run();
}

int64_t ReadCount(Connection& conn, const std::string& name) {
    auto st = conn.Prepared("SELECT value FROM board_counts WHERE name = ?");
    st->Bind(1, name);
    return st->Step() ? st->Int(0) : 0;
}

std::string DayKey(int64_t dayStart) { return "day:" + std::to_string(dayStart); }

// The index rows of one notice, without the counts.
void IndexRows(Connection& conn, const PlaceMatcher& places, int64_t id, int type,
               const std::string& startCity, const std::string& content, std::vector<int>& hits) {
    hits.clear();
    places.Find(startCity, hits);
    places.Find(content, hits);
    std::sort(hits.begin(), hits.end());
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    if (!hits.empty()) {
        auto st =
            conn.Prepared("INSERT INTO notice_places (place, info_id, type) VALUES (?, ?, ?)");
        for (int place : hits) {
            st->BindAll(int64_t{place}, id, int64_t{type});
            st->Run();
            st->Reset();
        }
    }
}

void SetWordsUpTo(Connection& conn, int64_t id) {
    conn.Prepared("INSERT OR REPLACE INTO index_meta (name, value) VALUES ('words', ?)")
        ->Bind(1, std::to_string(id))
        .Run();
}

}  // namespace

void IndexNotice(Connection& conn, const PlaceMatcher& places, const Notice& n) {
    std::vector<int> hits;
    IndexRows(conn, places, n.id, n.type, n.startCity, n.content, hits);
    AddCount(conn, "notices", 1);
    AddCount(conn, DayKey(StartOfLocalDay(n.createdAt)), 1);
    if (n.deleted) AddCount(conn, "deleted", 1);
}

void CountDeletion(Connection& conn) { AddCount(conn, "deleted", 1); }

bool EnsureNoticeIndex(Connection& conn, const PlaceMatcher& places) {
    std::string built;
    {
        auto st = conn.Prepared("SELECT value FROM index_meta WHERE name = 'places'");
        if (st->Step()) built = st->Text(0);
    }
    if (built == places.Fingerprint()) return false;

    conn.Exec("DELETE FROM notice_places");
    SetWordsUpTo(conn, 0);
    conn.Exec("INSERT INTO notice_words (notice_words) VALUES ('delete-all')");
    conn.Exec("DELETE FROM board_counts");
    int64_t total = 0, deleted = 0;
    std::map<int64_t, int64_t> days;
    std::vector<int> hits;
    Statement all = conn.Prepare(
        "SELECT id, type, start_city, content, deleted, created_at FROM notices ORDER BY id");
    while (all.Step()) {
        IndexRows(conn, places, all.Int(0), static_cast<int>(all.Int(1)), all.Text(2), all.Text(3),
                  hits);
        ++total;
        deleted += all.Int(4) != 0;
        ++days[StartOfLocalDay(all.Int(5))];
    }
    while (IndexPendingWords(conn, 100000) > 0) {
    }
    AddCount(conn, "notices", total);
    AddCount(conn, "deleted", deleted);
    for (const auto& [day, count] : days) AddCount(conn, DayKey(day), count);
    conn.Prepared("INSERT OR REPLACE INTO index_meta (name, value) VALUES ('places', ?)")
        ->Bind(1, places.Fingerprint())
        .Run();
    return true;
}

int64_t WordsUpTo(Connection& conn) {
    auto st = conn.Prepared("SELECT CAST(value AS INTEGER) FROM index_meta WHERE name = 'words'");
    return st->Step() ? st->Int(0) : 0;
}

int64_t IndexPendingWords(Connection& conn, int64_t limit) {
    int64_t from = WordsUpTo(conn);
    int64_t last = from;
    {
        auto rows = conn.Prepared(
            "SELECT id, content, start_city FROM notices WHERE id > ? ORDER BY id LIMIT ?");
        rows->BindAll(from, limit);
        auto add =
            conn.Prepared("INSERT INTO notice_words (rowid, content, start_city) VALUES (?, ?, ?)");
        while (rows->Step()) {
            last = rows->Int(0);
            add->BindAll(last, rows->Text(1), rows->Text(2));
            add->Run();
            add->Reset();
        }
    }
    if (last != from) SetWordsUpTo(conn, last);
    return last - from;
}

int64_t StoredNotices(Connection& conn) { return ReadCount(conn, "notices"); }
int64_t DeletedNotices(Connection& conn) { return ReadCount(conn, "deleted"); }
int64_t NoticesOfDay(Connection& conn, int64_t dayStart) {
    return ReadCount(conn, DayKey(dayStart));
}

}  // namespace velkor::server
