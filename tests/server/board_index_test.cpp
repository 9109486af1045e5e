// Lists read from the indexes against the plain scan they replace, on a varied board: region
// names that overlap, names no table knows, short and long keywords, types, publishers, pages
// while notices arrive, and an index rebuilt for changed region tables.

#include <gtest/gtest.h>

#include <future>
#include <random>
#include <set>
#include <thread>
#include <tuple>

#include "board_generator.h"
#include "clock.h"
#include "list_reader.h"
#include "member_store.h"
#include "notice_index.h"
#include "notice_store.h"
#include "options.h"
#include "region_data.h"
#include "schema.h"
#include "support/notice_store_fixture.h"
#include "trade_text.h"
#include "word_table.h"

namespace velkor::server {
namespace {

class BoardIndex : public NoticeStoreFixture {
  protected:
    // Generated notices of many cities plus texts made to trip the matching.
    void AddNotices(int count, uint64_t seed) {
        TradeText text(regions_, seed);
        std::mt19937 pick(static_cast<unsigned>(seed));
        const std::vector<std::string> cities = {"上海", "宁波", "苏州", "杭州", "嘉兴", "深圳",
                                                 "广州", "天津", "青岛", "南京", "厦门", "太仓"};
        const std::vector<std::pair<std::string, std::string>> odd = {
            {"上海市", "上海市浦东新区外高桥提40HQ"},    // the longer name contains the shorter
            {"Shanghai", "洋山港进20gp，运费\"面议\""},  // a code no table knows, quotes
            {"海宁", "宁波北仑港到海宁许村"},            // names inside names
            {"嘉兴", "平湖乍浦港进箱，40hq一个"},        // lower case box type
            {"浙江省", "省内短驳，港"},                  // a province as code
            {"港", "江苏太仓港提箱去昆山"},              // a one-character code
        };
        db_->Write([&](Connection& conn) {
            for (int i = 0; i < count; ++i) {
                Notice n;
                const std::string& city = cities[pick() % cities.size()];
                if (i % 7 == 3) {
                    const auto& [code, content] = odd[pick() % odd.size()];
                    n.code = code;
                    n.content = content + std::to_string(i);
                    n.startCity = (i % 2) ? city : "";
                    n.type = static_cast<int>(pick() % 3);
                } else {
                    auto draft = text.Next(city);
                    n.code = city;
                    n.content = draft.content;
                    n.startCity = draft.startCity;
                    n.type = draft.type;
                }
                n.tel = "Tel:021-5888";
                n.tel2 = " ";
                n.flag = 1 + pick() % 5;
                n.publishTime = FormatLocalTime(now_);
                n.createdAt = now_ - (count - i);
                NoticeStore::Insert(conn, regions_.Places(), n);
            }
        });
    }

    std::vector<int64_t> Scan(const ListQuery& q) {
        return db_->Read([&](Connection& conn) {
            SqlFilter f = BuildFilter(q);
            Statement st = conn.Prepare("SELECT n.id" + f.fromWhere + " ORDER BY n.id DESC");
            f.BindTo(st);
            std::vector<int64_t> ids;
            while (st.Step()) ids.push_back(st.Int(0));
            return ids;
        });
    }

    static std::vector<int64_t> Ids(const std::vector<Notice>& notices) {
        std::vector<int64_t> ids;
        for (const auto& n : notices) ids.push_back(n.id);
        return ids;
    }

    // Every way a list is read agrees with the scan: all ids, count and first page, later pages
    // for a client that saw the list earlier, and new data after an id.
    void ExpectSameAsScan(const ListQuery& q, const std::string& what, int64_t clientTotal = 0) {
        auto scan = Scan(q);
        auto indexed = db_->Read([&](Connection& conn) { return reader_.AllIds(conn, q); });
        ASSERT_EQ(indexed, scan) << what;
        NoticePage first = store_->FirstPage(q, 50);
        EXPECT_EQ(first.total, static_cast<int64_t>(scan.size())) << what;
        EXPECT_EQ(
            Ids(first.notices),
            std::vector<int64_t>(scan.begin(), scan.begin() + std::min<size_t>(50, scan.size())))
            << what;
        int64_t total = static_cast<int64_t>(scan.size());
        int64_t shift = clientTotal > 0 && total > clientTotal ? total - clientTotal : 0;
        for (int64_t start : {int64_t{0}, int64_t{1}, int64_t{50}, int64_t{63}, int64_t{64},
                              int64_t{130}, total / 2, total - 50, total - 1, total}) {
            if (start < 0) continue;
            std::vector<int64_t> want;
            for (int64_t i = start + shift; i < std::min(total, start + shift + 50); ++i) {
                want.push_back(scan[static_cast<size_t>(i)]);
            }
            EXPECT_EQ(Ids(store_->PageAt(q, start, clientTotal, 50)), want)
                << what << " start " << start << " seen " << clientTotal;
        }
        if (!scan.empty()) {
            int64_t after = scan[scan.size() / 2];
            std::vector<int64_t> want(
                scan.rbegin() + static_cast<long>(scan.size() - scan.size() / 2), scan.rend());
            want.resize(std::min<size_t>(want.size(), 100));
            EXPECT_EQ(Ids(store_->NewerThan(q, after, 100)), want) << what << " after " << after;
        }
    }

    // The maintained counts agree with counting the notices.
    void ExpectCountsMatchTheBoard(const std::string& when) {
        db_->Read([&](Connection& conn) {
            EXPECT_EQ(StoredNotices(conn), conn.QueryInt("SELECT count(*) FROM notices", -1))
                << when;
            EXPECT_EQ(DeletedNotices(conn),
                      conn.QueryInt("SELECT count(*) FROM notices WHERE deleted = 1", -1))
                << when;
            for (int64_t day = StartOfLocalDay(now_ - 8 * 86400); day <= now_; day += 86400) {
                int64_t start = StartOfLocalDay(day + 3600);
                EXPECT_EQ(NoticesOfDay(conn, start),
                          conn.QueryInt("SELECT count(*) FROM notices WHERE created_at >= ? AND "
                                        "created_at < ?",
                                        -1, start, StartOfLocalDay(start + 25 * 3600)))
                    << when << " day " << start;
            }
        });
    }

    std::vector<std::pair<std::string, ListQuery>> Queries() {
        auto code = [&](std::vector<std::string> places, int type = kAllTypes) {
            ListQuery q;
            for (const auto& p : places) {
                q.places.push_back(p);
                for (const auto& c : regions_.PrefecturesOf(p)) q.placeCodes.push_back(c);
            }
            q.type = type;
            return q;
        };
        auto words = [](std::vector<std::string> keywords, ListQuery q = {}) {
            q.keywords = std::move(keywords);
            return q;
        };
        ListQuery publisher;
        publisher.publisher = 3;
        ListQuery bulk;
        bulk.type = 1;
        return {
            {"whole country", ListQuery{}},
            {"type 1 only", bulk},
            {"one city", code({"上海"})},
            {"three cities", code({"上海", "宁波", "苏州"})},
            {"three cities, returns", code({"上海", "宁波", "苏州"}, 2)},
            {"longer name", code({"上海市"})},
            {"province", code({"浙江省"})},
            {"county", code({"海宁"})},
            {"unknown long name", code({"Shanghai"})},
            {"unknown short name", code({"港"})},
            {"unknown and known", code({"外高桥", "宁波"})},
            {"region keyword", words({"宁波"})},
            {"long keywords", words({"洋山港", "北仑港"})},
            {"three-character keyword of one type", words({"外高桥"}, bulk)},
            {"four-character keyword", words({"40HQ"})},
            {"short, three-character and region keywords", words({"港", "提40", "宁波"})},
            {"short, three- and four-character keywords of one type",
             words({"0", "港提箱", "上海市浦"}, bulk)},
            {"case of keyword", words({"40hq"})},
            {"keyword with quote", words({"\"面议\""})},
            {"short keyword", words({"港"})},
            {"two-character keywords", words({"提箱", "0g"})},
            {"case of short keyword", words({"hq"})},
            {"short keywords of one type", words({"港", "Q", "\""}, bulk)},
            {"one character of one type", words({"港"}, bulk)},
            {"pair of one type", words({"提箱"}, bulk)},
            {"one ASCII character", words({"Q"})},
            {"character ending a text", words({"0"})},
            {"pair across start city and text", words({"州省"})},
            {"place and keyword", words({"洋山港"}, code({"嘉兴"}))},
            {"place and short keyword", words({"港"}, code({"上海", "浙江省"}, 0))},
            {"publisher", publisher},
        };
    }

    // A draft of the first member, registered under name without a daily quota.
    NoticeDraft FirstMembersDraft(const std::string& name, const std::string& phone) {
        Member member;
        member.username = name;
        member.phone = phone;
        member.mobile = "1390000";
        member.dailyQuota = 0;
        EXPECT_EQ(MemberStore(*db_).Register(member, "pw1234"), RegisterOutcome::Created);
        NoticeDraft draft;
        draft.memberId = MemberStore(*db_).Find(1)->id;
        draft.code = "上海";
        draft.tel = phone;
        draft.content = "外高桥提箱去太仓";
        return draft;
    }

    // A reader with no lists in memory reads every search from the word index: all ids, the
    // first page and the notices after one (the index read newest first and oldest first).
    void ExpectIndexReadsAsTheScan(const ListQuery& q, const std::string& what) {
        ListReader fresh(regions_.Places());
        auto scan = Scan(q);
        db_->Read([&](Connection& conn) {
            EXPECT_EQ(fresh.AllIds(conn, q), scan) << what;
            NoticePage first = fresh.FirstPage(conn, q, 50);
            EXPECT_EQ(first.total, static_cast<int64_t>(scan.size())) << what;
            EXPECT_EQ(Ids(first.notices),
                      std::vector<int64_t>(scan.begin(),
                                           scan.begin() + std::min<size_t>(50, scan.size())))
                << what;
            if (scan.size() > 2) {
                size_t k = scan.size() * 2 / 3;
                int64_t after = scan[k];
                std::vector<int64_t> want(scan.rbegin() + static_cast<long>(scan.size() - k),
                                          scan.rend());
                want.resize(std::min<size_t>(want.size(), 200));
                EXPECT_EQ(Ids(fresh.NewerThan(conn, q, after, 200)), want) << what;
            }
        });
    }

    // Moves the ids of the next notices on to just after `id`.
    void NextIdsAfter(int64_t id) {
        db_->Write([&](Connection& conn) {
            conn.Prepared("UPDATE sqlite_sequence SET seq = ? WHERE name = 'notices'")
                ->Bind(1, id)
                .Run();
        });
    }

    // Short and long words, common and rare, alone and together, of every type and of one.
    std::vector<std::pair<std::string, ListQuery>> WordQueries() {
        auto words = [](std::vector<std::string> keywords, int type = kAllTypes) {
            ListQuery q;
            q.keywords = std::move(keywords);
            q.type = type;
            return q;
        };
        return {
            {"common character", words({"箱"})},
            {"common pair", words({"提箱"}, 1)},
            {"rare pair", words({"0g"})},
            {"three characters", words({"洋山港"})},
            {"three characters of one type", words({"外高桥"}, 0)},
            {"four characters", words({"40HQ"})},
            {"several", words({"急", "冷藏", "40尺高箱"})},
            {"no notice", words({"不在任何通知里"})},
        };
    }

    ListReader reader_{regions_.Places()};
    int64_t now_ = NowSeconds();
};

// Every stored notice's keys for the list rule, newest first.
std::vector<std::tuple<int64_t, std::string, std::string, std::string, int>> StoredRows(
    Database& db) {
    return db.Read([](Connection& conn) {
        std::vector<std::tuple<int64_t, std::string, std::string, std::string, int>> all;
        Statement st = conn.Prepare(
            "SELECT id, code, start_city, content, type FROM notices ORDER BY id DESC");
        while (st.Step()) {
            all.emplace_back(st.Int(0), st.Text(1), st.Text(2), st.Text(3),
                             static_cast<int>(st.Int(4)));
        }
        return all;
    });
}

// Searches against the list rule itself, on a generated board whose newest notices are not in
// the word index yet: counts, first pages and the pages after them, for long keywords and
// several keywords at once (those of one, two and three characters and region names are
// counted from the indexes alone).
TEST_F(BoardIndex, SearchesAgreeWithTheListRule) {
    GenerateNotices(*db_, regions_, 3000, now_, 21);
    AddNotices(300, 22);
    db_->Write([](Connection& conn) { IndexPendingWords(conn, 100000); });
    AddNotices(120, 23);  // checked directly until the next indexing round
    store_->PrepareLists();
    store_->PrepareSearches();
    struct Case {
        std::vector<std::string> words;
        int type = kAllTypes;
    };
    const std::vector<Case> cases = {
        {{"40HQ"}},
        {{"40尺高箱"}, 1},
        {{"洋山港"}},
        {{"外高桥"}, 0},
        {{"车", "货"}},
        {{"车", "货"}, 1},
        {{"急", "冷藏", "重箱"}},
        {{"港", "上海", "40HQ"}},
        {{"提箱", "宁波", "洋山港"}, 2},
        {{"20GP", "45HQ"}},
        {{"柜", "40hq", "\"面议\""}},
        {{"不在任何通知里"}},
        // Longer words, from memory once prepared: common, of one type, rare, whose pairs are
        // all common but never together, across start city and text, with case, several.
        {{"40HQ"}, 0},
        {{"上海市浦东新区"}},
        {{"江苏太仓港提箱"}, 1},
        {{"明天上海"}},
        {{"州上海市浦"}},
        {{"波宁波北仑"}},
        {{"40Hq"}},
        {{"HQ40"}},
        {{"40尺高箱", "45HQ", "上海市浦东"}},
        {{"平湖乍浦港", "港"}, 2},
        // Three characters whose two pairs are common but mostly apart, and four alike.
        {{"000"}},
        {{"40元"}},
        {{"车回程"}, 1},
        {{"0000"}},
    };
    auto rows = StoredRows(*db_);
    for (const Case& c : cases) {
        ListQuery q;
        AddListKeywords(q, c.words);
        q.type = c.type;
        std::string what;
        for (const auto& w : c.words) what += w + " ";
        what += "type " + std::to_string(c.type);
        std::vector<int64_t> want;
        for (const auto& [id, code, startCity, content, type] : rows) {
            if (ListAdmits(q, NoticeKeys{code, startCity, content, type})) want.push_back(id);
        }
        auto slice = [&](size_t from) {
            from = std::min(from, want.size());
            return std::vector<int64_t>(
                want.begin() + static_cast<long>(from),
                want.begin() + static_cast<long>(std::min(from + 50, want.size())));
        };
        NoticePage first = store_->FirstPage(q, 50);
        EXPECT_EQ(first.total, static_cast<int64_t>(want.size())) << what;
        EXPECT_EQ(Ids(first.notices), slice(0)) << what;
        for (size_t start :
             {size_t{50}, want.size() / 2, want.size() - std::min<size_t>(want.size(), 10)}) {
            EXPECT_EQ(Ids(store_->PageAt(q, static_cast<int64_t>(start), 0, 50)), slice(start))
                << what << " from " << start;
        }
    }
}

// Longer keywords with many candidates, whose check is shared with helper threads: the same
// notices as the list rule, whether most candidates hold the word or few do.
TEST_F(BoardIndex, ManyCandidatesCheckedOnSeveralThreadsAgreeWithTheListRule) {
    GenerateNotices(*db_, regions_, 30000, now_, 41);
    db_->Write([](Connection& conn) { IndexPendingWords(conn, 100000); });
    store_->PrepareLists();
    store_->PrepareSearches();
    auto rows = StoredRows(*db_);
    for (const char* word : {"000", "0000", "40元", "00元", "元0000", "HQ40"}) {
        for (int type : {kAllTypes, 1}) {
            ListQuery q;
            AddListKeywords(q, {word});
            q.type = type;
            std::vector<int64_t> want;
            for (const auto& [id, code, startCity, content, t] : rows) {
                if (ListAdmits(q, NoticeKeys{code, startCity, content, t})) want.push_back(id);
            }
            NoticePage first = store_->FirstPage(q, 50);
            EXPECT_EQ(first.total, static_cast<int64_t>(want.size())) << word << " " << type;
            want.resize(std::min<size_t>(want.size(), 50));
            EXPECT_EQ(Ids(first.notices), want) << word << " " << type;
        }
    }
}

// A board stored before notices carried the hash of their text: the next start adds and fills
// it, and the duplicate rule keeps refusing a repeat of a notice stored before.
TEST_F(BoardIndex, BoardFromBeforeTheTextHashKeepsItsDuplicateRule) {
    NoticeDraft draft = FirstMembersDraft("older", "021-1");
    ASSERT_EQ(store_->Publish(draft, now_).outcome, PublishOutcome::Added);
    // The board as an older server left it.
    db_->Write([](Connection& conn) {
        conn.Exec(
            "DROP INDEX notices_dup; ALTER TABLE notices DROP COLUMN content_hash; "
            "CREATE INDEX notices_text ON notices(flag, content, created_at);");
    });

    db_->Write([](Connection& conn) { CreateSchema(conn); });
    db_->Read([](Connection& conn) {
        EXPECT_EQ(
            conn.QueryInt("SELECT count(*) FROM sqlite_master WHERE name = 'notices_text'", -1), 0);
        EXPECT_EQ(conn.QueryInt("SELECT content_hash FROM notices", 0),
                  ContentHash("外高桥提箱去太仓"));
    });
    EXPECT_EQ(store_->Publish(draft, now_).outcome, PublishOutcome::Duplicate);
    draft.content = "外高桥提箱去昆山";
    EXPECT_EQ(store_->Publish(draft, now_).outcome, PublishOutcome::Added);
    EXPECT_EQ(store_->Publish(draft, now_).outcome, PublishOutcome::Duplicate);
}

// The hash only finds candidates: another text under the same hash is no duplicate, and a
// repeat is refused whatever else shares its hash.
TEST_F(BoardIndex, DuplicateRuleDecidesByTheTextBehindTheHash) {
    NoticeDraft draft = FirstMembersDraft("hashes", "021-2");
    ASSERT_EQ(store_->Publish(draft, now_).outcome, PublishOutcome::Added);
    // A stored text whose hash happens to be that of the next one.
    const std::string next = "外高桥提箱去昆山";
    db_->Write([&](Connection& conn) {
        conn.Prepared("UPDATE notices SET content_hash = ?")->Bind(1, ContentHash(next)).Run();
    });
    draft.content = next;
    EXPECT_EQ(store_->Publish(draft, now_).outcome, PublishOutcome::Added);
    EXPECT_EQ(store_->Publish(draft, now_).outcome, PublishOutcome::Duplicate);
    int64_t stored = db_->Read(
        [](Connection& conn) { return conn.QueryInt("SELECT count(*) FROM notices", -1); });
    EXPECT_EQ(stored, 2);
}

TEST_F(BoardIndex, PlaceMatcherFindsOverlappingNames) {
    PlaceMatcher m({"上海", "上海市", "海宁", "宁波", "波", "x"});
    std::vector<int> hits;
    m.Find("上海市宁波港x", hits);
    std::set<std::string> found;
    for (int h : hits) found.insert(m.Name(h));
    EXPECT_EQ(found, (std::set<std::string>{"上海", "上海市", "宁波", "波", "x"}));
    EXPECT_FALSE(m.IdOf("上"));
    EXPECT_NE(m.Fingerprint(), PlaceMatcher({"上海"}).Fingerprint());
}

// The matcher against a plain search for every name, over the board's own names and texts with
// bytes no name holds, names cut short and names running into each other.
TEST_F(BoardIndex, PlaceMatcherFindsWhatAPlainSearchFinds) {
    const PlaceMatcher& m = regions_.Places();
    TradeText text(regions_, 11);
    std::vector<std::string> texts = {"",
                                      "x",
                                      "\xff\xfe上\xe4",
                                      "上海市浦东新区到宁波北仑港",
                                      "苏州苏州工业园区苏州",
                                      "内蒙古呼和浩特市赛罕区"};
    for (int i = 0; i < 200; ++i) {
        auto draft = text.Next(i % 2 ? "上海" : "乌鲁木齐");
        texts.push_back(draft.startCity + draft.content);
        texts.push_back(
            draft.content.substr(0, draft.content.size() / 2));  // may end mid-character
    }
    for (const auto& t : texts) {
        std::vector<int> hits;
        m.Find(t, hits);
        std::set<int> found(hits.begin(), hits.end());
        std::set<int> expected;
        for (size_t id = 0; id < m.Size(); ++id) {
            if (t.find(m.Name(static_cast<int>(id))) != std::string::npos) {
                expected.insert(static_cast<int>(id));
            }
        }
        EXPECT_EQ(found, expected) << t;
    }
}

TEST_F(BoardIndex, EveryListReadsAsTheScanWhileTheBoardGrows) {
    AddNotices(1500, 7);
    // The word index lags: the newest notices' words are not in it yet. The store's lists
    // hold places and codes in memory (and take the grown board's from there too); the
    // reader's read the place index.
    db_->Write([](Connection& conn) { IndexPendingWords(conn, 1000); });
    store_->PrepareLists();
    store_->PrepareSearches();
    auto queries = Queries();
    std::vector<int64_t> seen;
    for (const auto& [what, q] : queries) {
        ExpectSameAsScan(q, what);
        seen.push_back(static_cast<int64_t>(Scan(q).size()));
    }
    // New notices on top: rank tables catch up, and pages follow a client's older total.
    AddNotices(400, 8);
    db_->Write([](Connection& conn) { IndexPendingWords(conn, 700); });
    for (size_t i = 0; i < queries.size(); ++i) {
        ExpectSameAsScan(queries[i].second, queries[i].first + " (grown)", seen[i]);
    }
}

// A reader still on an older snapshot while the lists in memory (postings and rank tables)
// already hold notices stored after it: it reads its own snapshot's lists, counts included.
TEST_F(BoardIndex, AnOlderSnapshotReadsItsOwnListsBesideNewerPostings) {
    AddNotices(700, 13);
    db_->Write([](Connection& conn) { IndexPendingWords(conn, 100000); });
    db_->Read([&](Connection& conn) {
        reader_.Prepare(conn);
        reader_.PrepareSearches(conn);
    });
    auto idsOn = [&](Connection& conn, const ListQuery& q) {
        SqlFilter f = BuildFilter(q);
        Statement st = conn.Prepare("SELECT n.id" + f.fromWhere + " ORDER BY n.id DESC");
        f.BindTo(st);
        std::vector<int64_t> ids;
        while (st.Step()) ids.push_back(st.Int(0));
        return ids;
    };
    db_->Read([&](Connection& old) {
        old.QueryInt("SELECT count(*) FROM notices", 0);  // the snapshot starts here
        AddNotices(300, 14);
        for (const auto& [what, q] : Queries()) {
            // Newer readers go first: memory and rank tables move past the old snapshot.
            db_->Read([&](Connection& fresh) { reader_.FirstPage(fresh, q, 50); });
            auto scan = idsOn(old, q);
            EXPECT_EQ(reader_.AllIds(old, q), scan) << what;
            NoticePage page = reader_.FirstPage(old, q, 50);
            EXPECT_EQ(page.total, static_cast<int64_t>(scan.size())) << what;
            std::vector<int64_t> want(scan.begin(),
                                      scan.begin() + std::min<size_t>(50, scan.size()));
            EXPECT_EQ(Ids(page.notices), want) << what;
            if (scan.size() > 70) {
                EXPECT_EQ(Ids(reader_.PageAt(old, q, 20, 0, 50)),
                          std::vector<int64_t>(scan.begin() + 20, scan.begin() + 70))
                    << what;
            }
        }
    });
}

TEST_F(BoardIndex, IndexIsRebuiltForOtherRegionTablesAndCountsFollowTheBoard) {
    AddNotices(600, 9);
    auto check = [&](const char* when) {
        for (const auto& [what, q] : Queries()) {
            ListReader fresh(regions_.Places());
            auto indexed = db_->Read([&](Connection& conn) { return fresh.AllIds(conn, q); });
            EXPECT_EQ(indexed, Scan(q)) << what << " " << when;
        }
        ExpectCountsMatchTheBoard(when);
    };
    int64_t owner = db_->Read([](Connection& conn) {
        return conn.QueryInt("SELECT flag FROM notices WHERE id = 10", 0);
    });
    ASSERT_TRUE(store_->SetMark(MarkKind::Deleted, 10, owner, now_));
    EXPECT_FALSE(store_->SetMark(MarkKind::Deleted, 10, owner, now_));  // counted once
    check("as built");

    // Other tables: what the index holds no longer fits, so it is built again from the notices.
    db_->Write(
        [](Connection& conn) { conn.Exec("DELETE FROM notice_places WHERE place % 3 = 0"); });
    PlaceMatcher fewer(std::vector<std::string>{"上海", "宁波"});
    bool rebuilt = db_->Write([&](Connection& conn) { return EnsureNoticeIndex(conn, fewer); });
    EXPECT_TRUE(rebuilt);
    db_->Write([&](Connection& conn) { EnsureNoticeIndex(conn, regions_.Places()); });
    EXPECT_FALSE(
        db_->Write([&](Connection& conn) { return EnsureNoticeIndex(conn, regions_.Places()); }));
    check("rebuilt");
}

// A generated board is indexed like a published one: in bulk (rows first, then indexes and
// counts in one go) when it at least doubles the board, notice by notice otherwise; a bulk load
// cut short leaves the index marked stale, so the next start builds it again.
TEST_F(BoardIndex, GeneratedNoticesAreIndexedAsPublishedOnes) {
    AddNotices(300, 10);
    store_->PrepareLists();  // the generated notices reach the memory lists on request
    GenerateNotices(*db_, regions_, 12000, now_, 11);
    auto indexes = db_->Read([](Connection& conn) {
        return conn.QueryInt(
            "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN "
            "('notices_flag', 'notices_dup', 'notices_code')",
            -1);
    });
    EXPECT_EQ(indexes, 3);
    EXPECT_FALSE(
        db_->Write([&](Connection& conn) { return EnsureNoticeIndex(conn, regions_.Places()); }));
    for (const auto& [what, q] : Queries()) ExpectSameAsScan(q, what + " (bulk)");
    ExpectCountsMatchTheBoard("bulk");

    GenerateNotices(*db_, regions_, 700, now_, 12);
    for (const auto& [what, q] : Queries()) ExpectSameAsScan(q, what + " (one by one)");
    ExpectCountsMatchTheBoard("one by one");

    db_->Write([](Connection& conn) {
        InvalidateNoticeIndex(conn);
        DropNoticeIndexes(conn);
        conn.Exec("DELETE FROM notice_places WHERE info_id > 5000");
    });
    EXPECT_TRUE(db_->Write([&](Connection& conn) {
        CreateSchema(conn);
        return EnsureNoticeIndex(conn, regions_.Places());
    }));
    for (const auto& [what, q] : Queries()) ExpectSameAsScan(q, what + " (after a cut load)");
}

// The word index is kept in blocks of consecutive ids. Searches agree with the scan for notices
// on both sides of a block's edge, for words held by most notices of one block (a bitmap) and
// by a few of the next (a list of ids), when the indexer adds to a partly filled block round by
// round, and when a bulk load starts in a block that holds words already and ends in another.
TEST_F(BoardIndex, WordBlocksHoldIdsAcrossBlockEdges) {
    GenerateNotices(*db_, regions_, 1500, now_, 31);  // one by one, in the first block
    NextIdsAfter(kWordBlockSize - 40);
    AddNotices(30, 32);  // the end of the first block
    db_->Write([](Connection& conn) { IndexPendingWords(conn, 20); });
    AddNotices(60, 33);  // across the edge
    db_->Write([](Connection& conn) { IndexPendingWords(conn, 45); });
    auto rowsOfBoth = db_->Read([](Connection& conn) {
        // Words in a bitmap in the first block and in a list in the second.
        return conn.QueryInt(
            "SELECT count(*) FROM word_blocks a JOIN word_blocks b ON b.block_gram = "
            "a.block_gram + (1 << 42) WHERE a.block_gram >> 42 = 0 AND length(a.ids) = ? AND "
            "length(b.ids) < ?",
            -1, kWordBlockSize / 8, kWordBlockSize / 8);
    });
    EXPECT_GT(rowsOfBoth, 0);
    store_->PrepareLists();
    store_->PrepareSearches();
    AddNotices(20, 34);  // beside what the indexer holds
    db_->Write([](Connection& conn) { IndexPendingWords(conn, 10); });
    for (const auto& [what, q] : WordQueries()) {
        ExpectIndexReadsAsTheScan(q, what + " (edge)");
        ExpectSameAsScan(q, what + " (edge)");
    }

    // A bulk load from inside the second block into the third.
    NextIdsAfter(2 * kWordBlockSize - 3000);
    GenerateNotices(*db_, regions_, 12000, now_, 35);
    for (const auto& [what, q] : WordQueries()) {
        ExpectIndexReadsAsTheScan(q, what + " (bulk)");
        ExpectSameAsScan(q, what + " (bulk)");
    }
    for (const auto& [what, q] : Queries()) ExpectIndexReadsAsTheScan(q, what + " (bulk)");
    ExpectCountsMatchTheBoard("bulk across blocks");
}

// A damaged row of the word blocks naming offsets past its block (a file written by something
// else, or a bad sector): those offsets are no notice, and the searches still find the others.
TEST_F(BoardIndex, WordRowWithOffsetsPastItsBlockIsReadSafely) {
    AddNotices(300, 43);
    db_->Write([](Connection& conn) { IndexPendingWords(conn, 1000); });
    db_->Write([](Connection& conn) {
        conn.Exec("UPDATE word_blocks SET ids = ids || x'FFFF' || x'0040' WHERE length(ids) < 64");
    });
    store_->PrepareLists();
    store_->PrepareSearches();
    for (const auto& [what, q] : WordQueries()) {
        ExpectIndexReadsAsTheScan(q, what + " (damaged row)");
        ExpectSameAsScan(q, what + " (damaged row)");
    }
}

// A board indexed by an older server, with a full-text table of trigrams and one of characters
// and pairs: at the next start both are dropped and the words indexed into the blocks again,
// counts included; the places stand.
TEST_F(BoardIndex, BoardWithFullTextTablesIsConverted) {
    AddNotices(900, 41);
    db_->Write([](Connection& conn) { IndexPendingWords(conn, 100000); });
    db_->Write([&](Connection& conn) {
        conn.Exec(
            "DROP TABLE word_blocks; "
            "CREATE VIRTUAL TABLE notice_words USING fts5(content, start_city, content='', "
            "detail=none, tokenize='trigram case_sensitive 1'); "
            "CREATE VIRTUAL TABLE notice_grams USING fts5(grams, content='', detail=none, "
            "tokenize='ascii'); "
            "INSERT INTO notice_grams (rowid, grams) VALUES (1, 'u4e0a');");
        conn.Prepared("UPDATE index_meta SET value = ? WHERE name = 'places'")
            ->Bind(1, regions_.Places().Fingerprint() + " grams counted")
            .Run();
    });
    int64_t placeRows = db_->Read(
        [](Connection& conn) { return conn.QueryInt("SELECT count(*) FROM notice_places", -1); });

    EXPECT_TRUE(db_->Write([&](Connection& conn) {
        CreateSchema(conn);
        return EnsureNoticeIndex(conn, regions_.Places());
    }));
    db_->Read([&](Connection& conn) {
        EXPECT_EQ(conn.QueryInt("SELECT count(*) FROM sqlite_master WHERE name LIKE 'notice_w%' "
                                "OR name LIKE 'notice_g%'",
                                -1),
                  0);
        EXPECT_EQ(conn.QueryInt("SELECT count(*) FROM notice_places", -1), placeRows);
    });
    EXPECT_FALSE(
        db_->Write([&](Connection& conn) { return EnsureNoticeIndex(conn, regions_.Places()); }));
    for (const auto& [what, q] : WordQueries()) {
        ExpectIndexReadsAsTheScan(q, what + " (converted)");
        ExpectSameAsScan(q, what + " (converted)");
    }
    for (const auto& [what, q] : Queries()) ExpectSameAsScan(q, what + " (converted)");
}

// Publications that share one commit: each is decided by the rules as if it were alone (a
// repeat of a text stored earlier in the same commit is refused, a foreign name denied), and
// the board's counts, written once for the whole commit, count exactly the stored ones.
TEST_F(BoardIndex, OneCommitCarriesRefusedAndAcceptedPublications) {
    NoticeDraft draft = FirstMembersDraft("group", "021-3");
    ASSERT_EQ(store_->Publish(draft, now_).outcome, PublishOutcome::Added);
    auto counts = [&] {
        return db_->Read([&](Connection& conn) {
            return std::pair{StoredNotices(conn), NoticesOfDay(conn, StartOfLocalDay(now_))};
        });
    };
    ASSERT_EQ(counts(), (std::pair<int64_t, int64_t>{1, 1}));

    // The writers' turn is held while the publications queue up in a known order; released,
    // the next writer takes them all into one commit.
    std::promise<void> entered, release;
    std::thread holder([&] {
        db_->WriteQuiet([&](Connection&) {
            entered.set_value();
            release.get_future().wait();
        });
    });
    entered.get_future().wait();
    struct Case {
        std::string content;
        std::string userName;
        PublishOutcome want;
    };
    const std::vector<Case> cases = {
        {"外高桥提箱去昆山", "", PublishOutcome::Added},
        {"外高桥提箱去昆山", "", PublishOutcome::Duplicate},  // stored earlier in this commit
        {"外高桥提箱去太仓", "", PublishOutcome::Duplicate},  // stored before
        {"洋山港进箱去嘉兴", "someone", PublishOutcome::Denied},
        {"洋山港进箱去嘉兴", "GROUP", PublishOutcome::Added},  // the name in any case
    };
    std::vector<PublishOutcome> got(cases.size());
    std::vector<std::thread> publishers;
    for (size_t i = 0; i < cases.size(); ++i) {
        publishers.emplace_back([&, i] {
            NoticeDraft d = draft;
            d.content = cases[i].content;
            d.userName = cases[i].userName;
            got[i] = store_->Publish(d, now_).outcome;
        });
        while (db_->QueuedWrites() < i + 1) std::this_thread::yield();
    }
    release.set_value();
    holder.join();
    for (auto& t : publishers) t.join();
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(got[i], cases[i].want) << i;
    EXPECT_EQ(counts(), (std::pair<int64_t, int64_t>{3, 3}));
    EXPECT_EQ(store_->NewestNoticeId(), 3);
    ListQuery q;
    q.publisher = draft.memberId;
    EXPECT_EQ(store_->FirstPage(q, 10).total, 3);
}

}  // namespace
}  // namespace velkor::server
