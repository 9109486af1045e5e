#include "notice_index.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

#include "clock.h"
#include "word_table.h"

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

// Collected and written in key order: appending to each place's range is far cheaper than
// inserting all over the tree.
void InsertPlaceRows(Connection& conn, std::vector<PlaceRow>& rows) {
    std::sort(rows.begin(), rows.end(), [](const PlaceRow& a, const PlaceRow& b) {
        return a.place != b.place ? a.place < b.place : a.id < b.id;
    });
    // Many rows to a statement for a bulk load: a step per row costs more than the row.
    constexpr size_t kRowsAtOnce = 64;
    size_t i = 0;
    if (rows.size() >= kRowsAtOnce) {
        std::string sql = "INSERT INTO notice_places (place, info_id, type) VALUES (?, ?, ?)";
        for (size_t k = 1; k < kRowsAtOnce; ++k) sql += ", (?, ?, ?)";
        auto many = conn.Prepared(sql);
        for (; i + kRowsAtOnce <= rows.size(); i += kRowsAtOnce) {
            for (size_t k = 0; k < kRowsAtOnce; ++k) {
                const PlaceRow& row = rows[i + k];
                auto at = static_cast<int>(3 * k);
                many->Bind(at + 1, int64_t{row.place})
                    .Bind(at + 2, row.id)
                    .Bind(at + 3, int64_t{row.type});
            }
            many->Run();
            many->Reset();
        }
    }
    auto st = conn.Prepared("INSERT INTO notice_places (place, info_id, type) VALUES (?, ?, ?)");
    for (; i < rows.size(); ++i) {
        const PlaceRow& row = rows[i];
        st->BindAll(int64_t{row.place}, row.id, int64_t{row.type});
        st->Run();
        st->Reset();
    }
}

// Decodes the UTF-8 character at text[i] (a stray byte reads as itself) and moves i past it.
uint32_t NextCodePoint(std::string_view text, size_t& i) {
    auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(text[k])); };
    uint32_t c = b(i);
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (i + len > text.size()) len = 1;
    uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) cp = cp << 6 | (b(i + k) & 0x3F);
    i += len;
    return cp;
}

void AppendHex(std::string& out, uint32_t v) {
    static constexpr char kHex[] = "0123456789abcdef";
    char buf[8];
    int n = 0;
    do {
        buf[n++] = kHex[v & 15];
        v >>= 4;
    } while (v != 0);
    while (n > 0) out += buf[--n];
}

// Keys of short words: a pair of neighbouring characters as first << 21 | second, a character
// alone as first << 21 | kAlone (no code point is that large).
constexpr int64_t kAlone = 0x1FFFFF;
constexpr int kKeyTypeBits = 4;
constexpr int64_t kOddKeyType = (1 << kKeyTypeBits) - 1;

// Appends the keys of one text: each character alone and with the one after it.
void AppendKeys(std::vector<int64_t>& keys, std::string_view text) {
    size_t i = 0;
    if (text.empty()) return;
    int64_t prev = NextCodePoint(text, i);
    keys.push_back(prev << 21 | kAlone);
    while (i < text.size()) {
        int64_t cp = NextCodePoint(text, i);
        keys.push_back(prev << 21 | cp);
        keys.push_back(cp << 21 | kAlone);
        prev = cp;
    }
}

// Each key of a notice once, sorted.
void NoticeKeys(std::vector<int64_t>& keys, std::string_view startCity, std::string_view content) {
    keys.clear();
    AppendKeys(keys, startCity);
    AppendKeys(keys, content);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

// The token of a key: "u<hex>" for a character alone, "g<hex>x<hex>" for a pair.
void AppendToken(std::string& out, int64_t key) {
    int64_t second = key & kAlone;
    out += second == kAlone ? 'u' : 'g';
    AppendHex(out, static_cast<uint32_t>(key >> 21));
    if (second != kAlone) {
        out += 'x';
        AppendHex(out, static_cast<uint32_t>(second));
    }
}

// The key of a word of one or two characters, or -1.
int64_t WordKey(std::string_view word) {
    if (word.empty()) return -1;
    size_t i = 0;
    int64_t first = NextCodePoint(word, i);
    if (i == word.size()) return first << 21 | kAlone;
    int64_t second = NextCodePoint(word, i);
    return i == word.size() ? first << 21 | second : -1;
}

// Adds notices per short-word key and type, as (key << kKeyTypeBits | type, n) in key order,
// to gram_counts.
void WriteCounts(Connection& conn, const std::vector<std::pair<int64_t, int64_t>>& rows) {
    auto st = conn.Prepared(
        "INSERT INTO gram_counts (gram, type, n) VALUES (?1, ?2, ?3) "
        "ON CONFLICT (gram, type) DO UPDATE SET n = n + ?3");
    for (const auto& [key, n] : rows) {
        st->BindAll(key >> kKeyTypeBits, key & kOddKeyType, n);
        st->Run();
        st->Reset();
    }
}

int64_t IndexWords(Connection& conn, int64_t limit, WordGatherer& words);

// Every notice not yet in the word index, a few blocks at a time.
void IndexAllPendingWords(Connection& conn) {
    WordGatherer words;
    while (IndexWords(conn, 6 * kWordBlockSize, words) > 0) {
    }
    WriteCounts(conn, words.TakeCounts());
}

// What the index was built for: the region names, and which tables it has (a board from before
// the short-word table and its counts is indexed again once, and one from before the word blocks
// has its words indexed again).
std::string BuiltFor(const PlaceMatcher& places) { return places.Fingerprint() + " word blocks"; }
std::string BuiltWithFts(const PlaceMatcher& places) {
    return places.Fingerprint() + " grams counted";
}

void SetPlacesBuiltFor(Connection& conn, const PlaceMatcher& places) {
    conn.Prepared("INSERT OR REPLACE INTO index_meta (name, value) VALUES ('places', ?)")
        ->Bind(1, BuiltFor(places))
        .Run();
}

}  // namespace

void FindPlaces(const PlaceMatcher& places, std::string_view startCity, std::string_view content,
                std::vector<int>& hits) {
    hits.clear();
    places.Find(startCity, hits);
    places.Find(content, hits);
    std::sort(hits.begin(), hits.end());
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
}

namespace {

void SetWordsUpTo(Connection& conn, int64_t id) {
    conn.Prepared("INSERT OR REPLACE INTO index_meta (name, value) VALUES ('words', ?)")
        ->Bind(1, std::to_string(id))
        .Run();
}

}  // namespace

void IndexNotice(Connection& conn, const PlaceMatcher& places, const Notice& n) {
    std::vector<int> hits;
    FindPlaces(places, n.startCity, n.content, hits);
    IndexNoticeAt(conn, n, hits);
}

void IndexNoticeAt(Connection& conn, const Notice& n, const std::vector<int>& hits) {
    IndexNoticePlaces(conn, n, hits);
    CountStoredNotices(conn, StartOfLocalDay(n.createdAt), 1);
    if (n.deleted) AddCount(conn, "deleted", 1);
}

void IndexNoticePlaces(Connection& conn, const Notice& n, const std::vector<int>& hits) {
    std::vector<PlaceRow> rows;
    for (int place : hits) rows.push_back({place, n.type, n.id});
    InsertPlaceRows(conn, rows);
}

void CountStoredNotices(Connection& conn, int64_t dayStart, int64_t added) {
    AddCount(conn, "notices", added);
    AddCount(conn, DayKey(dayStart), added);
}

void CountDeletion(Connection& conn) { AddCount(conn, "deleted", 1); }

void InvalidateNoticeIndex(Connection& conn) {
    conn.Exec("DELETE FROM index_meta WHERE name = 'places'");
}

bool PlacesIndexedFor(Connection& conn, const PlaceMatcher& places) {
    auto st = conn.Prepared("SELECT value FROM index_meta WHERE name = 'places'");
    return st->Step() && st->Text(0) == BuiltFor(places);
}

bool EnsureNoticeIndex(Connection& conn, const PlaceMatcher& places) {
    // The full-text tables of older boards: the word blocks took their place.
    bool hadFts = conn.QueryInt(
                      "SELECT count(*) FROM sqlite_master WHERE name IN ('notice_words', "
                      "'notice_grams')",
                      0) > 0;
    if (hadFts) conn.Exec("DROP TABLE IF EXISTS notice_words; DROP TABLE IF EXISTS notice_grams;");
    std::string built;
    {
        auto st = conn.Prepared("SELECT value FROM index_meta WHERE name = 'places'");
        if (st->Step()) built = st->Text(0);
    }
    if (built == BuiltFor(places)) return false;
    if (built == BuiltWithFts(places)) {
        // The places and counts stand; only the words are indexed again.
        SetWordsUpTo(conn, 0);
        ClearWordTable(conn);
        conn.Exec("DELETE FROM gram_counts");
        IndexAllPendingWords(conn);
        SetPlacesBuiltFor(conn, places);
        return true;
    }

    conn.Exec("DELETE FROM notice_places");
    SetWordsUpTo(conn, 0);
    ClearWordTable(conn);
    conn.Exec("DELETE FROM gram_counts");
    conn.Exec("DELETE FROM board_counts");
    int64_t total = 0, deleted = 0;
    std::map<int64_t, int64_t> days;
    std::vector<int> hits;
    std::vector<PlaceRow> rows;
    Statement all = conn.Prepare(
        "SELECT id, type, start_city, content, deleted, created_at FROM notices ORDER BY id");
    while (all.Step()) {
        FindPlaces(places, all.Text(2), all.Text(3), hits);
        for (int place : hits) {
            rows.push_back({place, static_cast<int>(all.Int(1)), all.Int(0)});
        }
        ++total;
        deleted += all.Int(4) != 0;
        ++days[StartOfLocalDay(all.Int(5))];
    }
    InsertPlaceRows(conn, rows);
    rows = {};
    IndexAllPendingWords(conn);
    AddCount(conn, "notices", total);
    AddCount(conn, "deleted", deleted);
    for (const auto& [day, count] : days) AddCount(conn, DayKey(day), count);
    SetPlacesBuiltFor(conn, places);
    return true;
}

void FinishBulkIndex(Connection& conn, const PlaceMatcher& places, BulkIndex& bulk) {
    InsertPlaceRows(conn, bulk.rows);
    bulk.rows = {};
    if (bulk.wordsUpTo > 0) {
        WriteCounts(conn, bulk.wordCounts);
        bulk.wordCounts = {};
        SetWordsUpTo(conn, bulk.wordsUpTo);
    }
    IndexAllPendingWords(conn);
    AddCount(conn, "notices", bulk.notices);
    for (const auto& [day, count] : bulk.perDay) AddCount(conn, DayKey(day), count);
    SetPlacesBuiltFor(conn, places);
}

std::string ShortWordTokens(std::string_view startCity, std::string_view content) {
    std::vector<int64_t> keys;
    NoticeKeys(keys, startCity, content);
    std::string out;
    out.reserve(keys.size() * 12);
    for (int64_t key : keys) {
        AppendToken(out, key);
        out += ' ';
    }
    return out;
}

std::string ShortWordToken(std::string_view word) {
    int64_t key = WordKey(word);
    std::string token;
    if (key >= 0) AppendToken(token, key);
    return token;
}

int64_t ShortWordCount(Connection& conn, std::string_view word, int type) {
    auto st = conn.Prepared(
        "SELECT coalesce(sum(n), 0) FROM gram_counts WHERE gram = ?1 AND (?2 = 8 OR type = ?2)");
    st->BindAll(WordKey(word), int64_t{type});
    return st->Step() ? st->Int(0) : 0;
}

void ShortWordKeys(std::string_view startCity, std::string_view content,
                   std::vector<int64_t>& keys) {
    NoticeKeys(keys, startCity, content);
}

int64_t ShortWordKey(std::string_view word) { return WordKey(word); }

std::string ShortWordKeyToken(int64_t key) {
    std::string token;
    AppendToken(token, key);
    return token;
}

int64_t WordsUpTo(Connection& conn) {
    auto st = conn.Prepared("SELECT CAST(value AS INTEGER) FROM index_meta WHERE name = 'words'");
    return st->Step() ? st->Int(0) : 0;
}

int64_t IndexPendingWords(Connection& conn, int64_t limit) {
    WordGatherer words;
    int64_t done = IndexWords(conn, limit, words);
    WriteCounts(conn, words.TakeCounts());
    return done;
}

void AppendShortWordKeys(std::string_view text, std::vector<int64_t>& keys) {
    AppendKeys(keys, text);
}

std::vector<int64_t> WordPairKeys(std::string_view word) {
    std::vector<int64_t> keys;
    AppendKeys(keys, word);
    std::erase_if(keys, [](int64_t key) { return (key & kAlone) == kAlone; });
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

namespace {

// Gathers the words of up to `limit` notices after WordsUpTo into blocks and unites each with
// the rows its block has (the last block of the index is filled a round at a time).
int64_t IndexWords(Connection& conn, int64_t limit, WordGatherer& words) {
    int64_t from = WordsUpTo(conn);
    int64_t last = from;
    {
        auto rows = conn.Prepared(
            "SELECT id, content, start_city, type FROM notices WHERE id > ? ORDER BY id LIMIT ?");
        rows->BindAll(from, limit);
        WordBlock block;
        while (rows->Step()) {
            last = rows->Int(0);
            std::string content = rows->Text(1), startCity = rows->Text(2);
            if (words.Add(last, static_cast<int>(rows->Int(3)), startCity, content, block)) {
                WriteWordBlock(conn, block, true);
            }
        }
        if (words.Finish(block)) WriteWordBlock(conn, block, true);
    }
    if (last != from) SetWordsUpTo(conn, last);
    return last - from;
}

}  // namespace

int64_t StoredNotices(Connection& conn) { return ReadCount(conn, "notices"); }
int64_t DeletedNotices(Connection& conn) { return ReadCount(conn, "deleted"); }
int64_t NoticesOfDay(Connection& conn, int64_t dayStart) {
    return ReadCount(conn, DayKey(dayStart));
}

}  // namespace velkor::server
