#include "board_generator.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "clock.h"
#include "member_store.h"
#include "notice_index.h"
#include "notice_store.h"
#include "password.h"
#include "sample_notices.h"
#include "schema.h"
#include "trade_text.h"
#include "word_table.h"

namespace velkor::server {
namespace {

constexpr int64_t kWeek = 7 * 24 * 3600;
constexpr int64_t kBatch = 20000;  // notices per transaction
// From this many notices on, and when they at least double the board, the rows are stored
// first and the indexes built once at the end.
constexpr int64_t kBulkFrom = 10000;

// The busy cities of the demo board, 上海 first; the rest of the members live anywhere.
const std::vector<std::string> kBusyCities = {"上海", "上海", "上海", "宁波", "苏州", "深圳",
                                              "广州", "杭州", "天津", "青岛", "南京", "嘉兴",
                                              "无锡", "厦门", "大连", "北京", "武汉", "东莞"};

std::vector<Member> GeneratedMembers(Database& db, const RegionData& regions, TradeText& text,
                                     int64_t wanted, int64_t now) {
    std::vector<std::string> anywhere;
    for (const auto& province : regions.Provinces()) {
        for (const auto& city : regions.PrefecturesOf(province)) anywhere.push_back(city);
    }
    // One digest for all: these accounts exist to publish, and hashing thousands would cost
    // more than the notices.
    PasswordDigest digest = HashPassword("genpw");
    return db.Write([&](Connection& conn) {
        std::vector<Member> members;
        for (int64_t i = 0; i < wanted; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "gen%05lld", static_cast<long long>(i));
            if (auto existing = conn.QueryInt("SELECT id FROM members WHERE username = ?", 0,
                                              std::string(name))) {
                if (auto m = MemberStore::Find(conn, existing)) members.push_back(*m);
                continue;
            }
            Member m;
            m.username = name;
            m.city = (text.Below(10) < 6 || anywhere.empty()) ? text.Pick(kBusyCities)
                                                              : text.Pick(anywhere);
            m.province = regions.ProvinceOf(m.city);
            const auto& counties = regions.CountiesOf(m.city);
            if (!counties.empty()) m.county = text.Pick(counties);
            m.contactName = text.PersonName();
            m.company = text.CompanyName(m.city);
            m.phone = text.Landline(m.city);
            m.mobile = text.Mobile();
            if (text.Below(3) == 0) m.netPhone = "8" + text.Digits(7);
            m.memGo = text.Below(3) == 0 ? 0 : 1;
            m.dailyQuota = 0;
            m.registeredAt = now - kWeek - 86400 * (1 + text.Below(300));
            m.id = MemberStore::Insert(conn, m, digest.salt, digest.hash);
            members.push_back(m);
        }
        return members;
    });
}

// A notice as generated, with what the load does to it afterwards.
struct Generated {
    Notice notice;
    MarkKind mark = MarkKind::Dealt;
    bool marked = false;
    int64_t markAt = 0;
    // Filled for a bulk load only: its places, and its words' numbers (see WordKeyNumbers)
    // with the keys first seen in it.
    std::vector<int> places;
    bool placesFound = false;  // else the storing thread finds them
    std::vector<int32_t> words;
    std::vector<int64_t> newWords;
};

// Makes the notices on a thread of its own, in chunks, while the caller stores the previous
// ones: text generation, place matching and numbering the words cost about as much as the
// inserts.
class NoticeMaker {
  public:
    NoticeMaker(const RegionData& regions, TradeText& text, const std::vector<Member>& members,
                int64_t count, int64_t now, bool findPlaces)
        : regions_(regions),
          text_(text),
          members_(members),
          count_(count),
          now_(now),
          findPlaces_(findPlaces) {
        for (const auto& m : members_) {
            if (m.city == "上海") shanghai_.push_back(&m);
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~NoticeMaker() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // The next chunk in order; empty once all are made.
    std::vector<Generated> Next() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !ready_.empty() || finished_; });
        if (ready_.empty()) return {};
        std::vector<Generated> chunk = std::move(ready_.front());
        ready_.pop_front();
        changed_.notify_all();
        return chunk;
    }

  private:
    static constexpr int64_t kChunk = 4096;
    static constexpr size_t kAhead = 4;  // chunks made ahead of the store

    void Run() {
        const PlaceMatcher& places = regions_.Places();
        int64_t since = now_ - kWeek;
        for (int64_t done = 0; done < count_;) {
            std::vector<Generated> chunk;
            int64_t size = std::min(kChunk, count_ - done);
            // While the storing thread waits for chunks, it finds the places of the next one
            // itself (the two threads share the work as their speeds allow).
            bool handOver = false;
            {
                std::lock_guard lock(mutex_);
                handOver = ready_.empty();
            }
            chunk.reserve(static_cast<size_t>(size));
            for (int64_t i = done; i < done + size; ++i) {
                int64_t at = std::min(now_, since + kWeek * i / count_ + text_.Below(60));
                int roll = text_.Below(100);
                Generated g;
                if (roll < 10) {
                    g.notice = DeskNotice(text_, text_.Pick(kBusyCities), at);
                } else if (roll < 30 && !shanghai_.empty()) {
                    g.notice = MemberNotice(text_, *text_.Pick(shanghai_), at);
                } else {
                    g.notice = MemberNotice(text_, text_.Pick(members_), at);
                }
                if (g.notice.flag > 0) {
                    int markRoll = text_.Below(100);
                    g.markAt = std::min(now_, at + 600 + text_.Below(6 * 3600));
                    g.marked = markRoll < 12;
                    g.mark = markRoll < 8 ? MarkKind::Dealt : MarkKind::Deleted;
                }
                if (findPlaces_) {
                    g.placesFound = !handOver;
                    if (g.placesFound) {
                        FindPlaces(places, g.notice.startCity, g.notice.content, g.places);
                    }
                    words_.Number(g.notice.startCity, g.notice.content, g.words, g.newWords);
                }
                chunk.push_back(std::move(g));
            }
            done += size;
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return ready_.size() < kAhead || stop_; });
            if (stop_) return;
            ready_.push_back(std::move(chunk));
            changed_.notify_all();
        }
        std::lock_guard lock(mutex_);
        finished_ = true;
        changed_.notify_all();
    }

    const RegionData& regions_;
    TradeText& text_;
    const std::vector<Member>& members_;
    std::vector<const Member*> shanghai_;
    int64_t count_;
    int64_t now_;
    bool findPlaces_;
    WordKeyNumbers words_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<Generated>> ready_;
    bool finished_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace

void GenerateNotices(Database& db, const RegionData& regions, int64_t count, int64_t now,
                     uint64_t seed) {
    if (count <= 0) return;
    TradeText text(regions, seed);
    int64_t memberCount = std::clamp<int64_t>(count / 2000, 50, 2000);
    std::vector<Member> members = GeneratedMembers(db, regions, text, memberCount, now);
    const PlaceMatcher& places = regions.Places();
    int64_t stored = db.Read([](Connection& conn) { return StoredNotices(conn); });
    bool bulk = count >= std::max(kBulkFrom, stored);
    if (bulk) {
        // Should the load stop half-way, the next start finds the index stale and rebuilds it.
        db.Write([](Connection& conn) {
            // The words of the notices there are indexed first, so the load's own word blocks
            // follow on from them.
            while (IndexPendingWords(conn, 6 * kWordBlockSize) > 0) {
            }
            InvalidateNoticeIndex(conn);
            DropNoticeIndexes(conn);
        });
    }
    BulkIndex owed;
    NoticeMaker maker(regions, text, members, count, now, bulk);
    // A bulk load's words go into the word blocks as the rows are stored, each block written
    // once it is complete; the first may hold notices from before the load.
    WordGatherer words;
    WordBlock block;
    int64_t firstBlock = -1;
    bool made = false;
    for (int64_t done = 0; done < count && !made;) {
        int64_t batch = std::min(kBatch, count - done);
        db.Write([&](Connection& conn) {
            for (int64_t left = batch; left > 0;) {
                std::vector<Generated> chunk = maker.Next();
                if (chunk.empty()) {
                    made = true;
                    break;
                }
                for (Generated& g : chunk) {
                    const Notice& n = g.notice;
                    int64_t id = bulk ? NoticeStore::InsertRow(conn, n)
                                      : NoticeStore::Insert(conn, places, n);
                    if (bulk) {
                        if (!g.placesFound) FindPlaces(places, n.startCity, n.content, g.places);
                        for (int place : g.places) owed.rows.push_back({place, n.type, id});
                        ++owed.perDay[StartOfLocalDay(n.createdAt)];
                        words.AddKeys(g.newWords);
                        if (words.AddNumbered(id, n.type, g.words, block)) {
                            WriteWordBlock(conn, block, block.block == firstBlock);
                        }
                        if (firstBlock < 0) firstBlock = id >> kWordBlockBits;
                        owed.wordsUpTo = id;
                    }
                    if (g.marked) NoticeStore::SetMark(conn, g.mark, id, n.flag, g.markAt);
                }
                left -= static_cast<int64_t>(chunk.size());
                done += static_cast<int64_t>(chunk.size());
            }
            if (!bulk) IndexPendingWords(conn, batch);
        });
    }
    if (bulk) {
        owed.notices = count;
        db.Write([&](Connection& conn) {
            if (words.Finish(block)) WriteWordBlock(conn, block, block.block == firstBlock);
            owed.wordCounts = words.TakeCounts();
            // The notices' indexes are re-created with the sorting on helper threads (the
            // making thread is done, so the second core is free), in runs of a few megabytes.
            int64_t cache = conn.QueryInt("PRAGMA cache_size", -2000);
            conn.Exec("PRAGMA threads = 2; PRAGMA cache_size = -4096");
            CreateSchema(conn);
            conn.Exec("PRAGMA threads = 0; PRAGMA cache_size = " + std::to_string(cache));
            FinishBulkIndex(conn, places, owed);
        });
    }
}

}  // namespace velkor::server
