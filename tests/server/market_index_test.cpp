// The market figures against a board whose figures are known, against the list rule applied
// to every notice of a generated board, and as the board changes under them.

#include "market_index.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "clock.h"
#include "member_store.h"
#include "notice_index.h"
#include "notice_store.h"
#include "options.h"
#include "region_data.h"
#include "schema.h"
#include "server/board_requests.h"
#include "support/notice_store_fixture.h"
#include "support/test_server.h"
#include "trade_text.h"
#include "wire/protocol.h"

namespace velkor::server {
namespace {

constexpr int64_t kNow = 1'800'000'000 + 1800;  // half past an hour
constexpr int64_t kHour = 3600;

class Market : public NoticeStoreFixture {
  protected:
    void SetUp() override {
        NoticeStoreFixture::SetUp();
        if (HasFatalFailure()) return;
        market_ = std::make_unique<MarketIndex>(*store_, regions_.Places(), regions_.Table());
        // As the server wires it.
        listener_ =
            store_->AddChangeListener([this](const Notice& n) { market_->NoticeChanged(n); });
    }
    void TearDown() override {
        if (market_) store_->RemoveChangeListener(listener_);
        market_.reset();
        NoticeStoreFixture::TearDown();
    }

    int64_t Add(const std::string& code, const std::string& content, int64_t at, int type = 0,
                int64_t flag = 1) {
        Notice n;
        n.code = code;
        n.content = content;
        n.startCity = code;
        n.type = type;
        n.tel = "Tel:021-5888";
        n.tel2 = " ";
        n.flag = flag;
        n.publishTime = FormatLocalTime(at);
        n.createdAt = at;
        return db_->Write(
            [&](Connection& conn) { return NoticeStore::Insert(conn, regions_.Places(), n); });
    }

    static ListQuery Query(const std::string& code, const std::string& keywords = "",
                           int type = kAllTypes, const RegionData* regions = nullptr) {
        ListQuery q;
        AddListPlaces(q, SplitListNames(code), [regions](std::string_view name) {
            return regions ? regions->PrefecturesOf(name) : std::vector<std::string>{};
        });
        AddListKeywords(q, SplitListNames(keywords));
        q.type = type;
        return q;
    }

    std::unique_ptr<MarketIndex> market_;
    int listener_ = 0;
};

TEST_F(Market, FiguresOfABoardWhoseFiguresAreKnown) {
    const int64_t thisHour = kNow / kHour * kHour;
    Add("上海", "上海外高桥到苏州 40HQ 运价1000元", thisHour + 10);
    Add("上海", "上海到苏州 40HQ 1200元", thisHour - kHour + 5);
    Add("上海", "上海到苏州昆山 40HQ 1600元", thisHour - kHour + 6);
    Add("上海", "上海到苏州 40HQ 1400元/车", thisHour - 3 * kHour);  // another unit
    Add("上海", "上海到苏州 40HQ 1300元", thisHour - 5 * kHour);
    Add("上海", "上海到苏州 20GP 800元", thisHour - 23 * kHour);
    Add("宁波", "宁波北仑到杭州 钢材 价格面议", thisHour - 2 * kHour, 1);
    int64_t gone = Add("上海", "上海到苏州 40HQ 9999元", thisHour - kHour);
    Add("上海", "上海到苏州 40HQ 5000元", thisHour - 24 * kHour);     // before the day
    Add("上海", "上海到南京 40HQ 900元", thisHour - 8 * 24 * kHour);  // before the week
    ASSERT_TRUE(store_->SetMark(MarkKind::Deleted, gone, 1, kNow));

    MarketFigures day = market_->Figures(Query(""), kMarketDayHours, kNow);
    EXPECT_EQ(day.hours, 24);
    EXPECT_EQ(day.firstHour, thisHour - 23 * kHour);
    EXPECT_EQ(day.notices, 7);
    EXPECT_EQ(day.priced, 6);
    std::vector<int64_t> perHour(24, 0);
    perHour[23] = 1, perHour[22] = 2, perHour[21] = 1, perHour[20] = 1, perHour[18] = 1;
    perHour[0] = 1;
    EXPECT_EQ(day.perHour, perHour);
    ASSERT_EQ(day.destinations.size(), 2u);
    EXPECT_EQ(day.destinations[0].destination, "苏州");
    EXPECT_EQ(day.destinations[0].count, 6);
    EXPECT_EQ(day.destinations[1].destination, "杭州");
    ASSERT_EQ(day.prices.size(), 3u);
    const PriceSpread& s = day.prices[0];
    EXPECT_EQ(s.destination, "苏州");
    EXPECT_EQ(s.box, "40HQ");
    EXPECT_EQ(s.unit, "元");
    EXPECT_EQ(s.count, 4);
    EXPECT_DOUBLE_EQ(s.min, 1000);
    EXPECT_DOUBLE_EQ(s.q1, 1150);
    EXPECT_DOUBLE_EQ(s.median, 1250);
    EXPECT_DOUBLE_EQ(s.q3, 1375);
    EXPECT_DOUBLE_EQ(s.max, 1600);

    // The answer as the client reads it.
    auto read = ParseMarketFigures(FormatMarketFigures(day));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->perHour, day.perHour);
    ASSERT_EQ(read->prices.size(), 3u);
    EXPECT_EQ(read->prices[1].box, day.prices[1].box);
    EXPECT_DOUBLE_EQ(read->prices[0].q3, 1375);
    EXPECT_FALSE(ParseMarketFigures("M|24|0|1|0\nH|1,2\n").has_value());
    EXPECT_FALSE(ParseMarketFigures("<html>404</html>").has_value());

    MarketFigures week = market_->Figures(Query(""), kMarketWeekHours, kNow);
    EXPECT_EQ(week.notices, 8);
    EXPECT_EQ(market_->Figures(Query("宁波"), kMarketDayHours, kNow).notices, 1);
    EXPECT_EQ(
        market_->Figures(Query("浙江省", "", kAllTypes, &regions_), kMarketDayHours, kNow).notices,
        1);
    EXPECT_EQ(market_->Figures(Query("", "", 1), kMarketDayHours, kNow).notices, 1);
    EXPECT_EQ(market_->Figures(Query("外高桥"), kMarketDayHours, kNow).notices, 1);
    EXPECT_EQ(market_->Figures(Query("", "20GP"), kMarketDayHours, kNow).notices, 1);
}

// Every list, in memory or through the list reader, counts what the list rule admits.
TEST_F(Market, ListsCountWhatTheListRuleAdmits) {
    TradeText text(regions_, 7);
    std::mt19937 pick(7);
    const std::vector<std::string> cities = {"上海", "宁波", "苏州", "杭州", "嘉兴",
                                             "深圳", "天津", "青岛", "南京", "太仓"};
    std::vector<Notice> all;
    for (int i = 0; i < 3000; ++i) {
        const std::string& city = cities[pick() % cities.size()];
        auto draft = text.Next(city);
        int64_t at = kNow - static_cast<int64_t>(pick() % (8 * 24 * kHour));
        int64_t id = Add(city, draft.content, at, draft.type);
        Notice n;
        n.id = id;
        n.code = city;
        n.content = draft.content;
        n.startCity = city;
        n.type = draft.type;
        n.createdAt = at;
        if (i % 25 == 0) {
            ASSERT_TRUE(store_->SetMark(MarkKind::Deleted, id, 1, kNow));
            n.deleted = true;
        }
        all.push_back(n);
    }
    const std::vector<ListQuery> queries = {
        Query(""),
        Query("上海"),
        Query("浙江省", "", kAllTypes, &regions_),
        Query("上海,宁波", "", 1),
        Query("洋山港"),           // no region name: the list reader
        Query("", "钢材"),         // a keyword
        Query("苏州", "40HQ", 0),  // both
        Query("", "嘉兴"),         // a keyword that is a region name
    };
    for (int hours : {kMarketDayHours, kMarketWeekHours}) {
        const int64_t first = (kNow / kHour - (hours - 1)) * kHour;
        for (const ListQuery& q : queries) {
            SCOPED_TRACE(ListKey(q) + " " + std::to_string(hours));
            std::vector<int64_t> perHour(static_cast<size_t>(hours), 0);
            std::map<std::string, int64_t> dest;
            int64_t total = 0;
            for (const Notice& n : all) {
                if (n.deleted || n.createdAt < first || !Matches(q, n)) continue;
                ++total;
                ++perHour[static_cast<size_t>((n.createdAt - first) / kHour)];
                auto f = NoticeFactsReader::BuiltIn().Read(n.content, n.startCity);
                if (!f.destination.empty()) ++dest[f.destination];
            }
            MarketFigures f = market_->Figures(q, hours, kNow);
            EXPECT_GT(total, 0);
            EXPECT_EQ(f.notices, total);
            EXPECT_EQ(f.perHour, perHour);
            for (const auto& d : f.destinations) EXPECT_EQ(d.count, dest[d.destination]);
        }
    }
}

TEST_F(Market, AnswersFollowPublicationsAndDeletionsOfTheirList) {
    db_->Write([&](Connection& conn) {
        Member m;
        m.username = "m1";
        m.phone = "021-1";
        m.mobile = "1390000";
        m.city = "上海";
        m.dailyQuota = 100;
        MemberStore::Insert(conn, m, "salt", "hash");
    });
    const int64_t now = NowSeconds();
    Add("上海", "上海到苏州 40HQ 1000元", now - 60);
    EXPECT_EQ(market_->Figures(Query("上海"), kMarketDayHours, now).notices, 1);
    EXPECT_EQ(market_->Figures(Query("宁波"), kMarketDayHours, now).notices, 0);

    NoticeDraft draft;
    draft.memberId = 1;
    draft.code = "上海";
    draft.content = "上海到南通 20GP 700元";
    draft.tel = "Tel:021-1";
    draft.tel2 = " ";
    draft.startCity = "上海";
    PublishResult r = store_->Publish(draft, now);
    ASSERT_EQ(r.outcome, PublishOutcome::Added);
    MarketFigures after = market_->Figures(Query("上海"), kMarketDayHours, now);
    EXPECT_EQ(after.notices, 2);
    EXPECT_EQ(after.priced, 2);

    ASSERT_TRUE(store_->SetMark(MarkKind::Deleted, r.id, 1, now));
    EXPECT_EQ(market_->Figures(Query("上海"), kMarketDayHours, now).notices, 1);
    EXPECT_EQ(market_->RowCount(), 2u);
}

// The script over HTTP as a client asks it: the demo board's figures, and bad parameters
// refused with a reason.
TEST(MarketScript, AnswersFiguresAndRefusesBadParameters) {
    test::TestServer server({"--seed", "demo"});
    ASSERT_TRUE(server.Ok());
    const std::string path(script::kGetMarket);
    auto week = ParseMarketFigures(
        test::Get(server.Host(), path + "?Code=" + test::Esc("上海") + "&Span=week"));
    ASSERT_TRUE(week.has_value());
    EXPECT_EQ(week->hours, kMarketWeekHours);
    EXPECT_GT(week->notices, 0);
    EXPECT_GT(week->priced, 0);
    EXPECT_FALSE(week->prices.empty());
    auto whole = ParseMarketFigures(test::Get(server.Host(), path));
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->hours, kMarketDayHours);
    for (const char* bad : {"?Span=month", "?inType=5", "?inType=x"}) {
        EXPECT_EQ(test::Exchange(server.Host(), "GET", path + bad).status, 400) << bad;
    }
}

}  // namespace
}  // namespace velkor::server
