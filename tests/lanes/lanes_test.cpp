// Lanes: which notices a lane takes, how its watch reports them (once, news only), the 30 s
// rule of its notifications, and the lanes kept per member in the local database.
#include <gtest/gtest.h>

#include <fstream>

#include "board/list_source.h"
#include "lanes/lane.h"
#include "lanes/lane_notifications.h"
#include "lanes/lane_watch.h"
#include "store/local_store.h"
#include "support/temp_dir.h"

namespace velkor {
namespace {

InfoRecord Notice(std::string id, std::string code, std::string content, std::string type = "0") {
    InfoRecord r;
    r.InfoID = std::move(id);
    r.Msg_Code = std::move(code);
    r.Msg_Content = std::move(content);
    r.Msg_Type = std::move(type);
    r.Msg_Tel = "021-58886600";
    r.Msg_Tel2 = "13900000000";
    r.Msg_Flag = "5";
    r.PublishTime = "2026-12-13 09:05:02";
    return r;
}

// A list reply of the records, with a count header (a first page) or without (new data).
std::string Reply(const std::vector<InfoRecord>& records, bool withCount) {
    std::string out = "@@";
    if (withCount) out += std::to_string(records.size()) + "@@";
    for (const InfoRecord& r : records) {
        for (int f = 0; f < 16; ++f) out += (f ? "||" : "") + r.Field(f);
        out += "@@";
    }
    return out;
}

std::string Now() { return "2026-12-13 9:05:02"; }

Lane MakeLane(std::int64_t id, std::string start, std::string destination,
              std::vector<std::string> boxes = {}, std::vector<std::string> words = {},
              int type = kAnyNoticeType) {
    Lane lane;
    lane.id = id;
    lane.start = std::move(start);
    lane.destination = std::move(destination);
    lane.boxWords = std::move(boxes);
    lane.words = std::move(words);
    lane.type = type;
    return lane;
}

TEST(LaneRules, ANoticeIsOnALaneWhenEveryConditionHolds) {
    struct Case {
        const char* what;
        Lane lane;
        InfoRecord notice;
        bool admitted;
    };
    const Lane ningbo40 = MakeLane(1, "上海", "宁波", {"40HQ", "45HQ"});
    const Case cases[] = {
        {"start, destination, one box word", ningbo40, Notice("1", "上海", "外高桥提40HQ 去宁波"),
         true},
        {"the other box word", ningbo40, Notice("1", "上海", "45HQ 上海到宁波"), true},
        {"no box word", ningbo40, Notice("1", "上海", "20GP 上海到宁波"), false},
        {"another destination", ningbo40, Notice("1", "上海", "40HQ 上海到苏州"), false},
        {"another start", ningbo40, Notice("1", "苏州", "40HQ 苏州到宁波"), false},
        {"the start named in the text", ningbo40, Notice("1", "昆山", "上海提40HQ到宁波"), true},
        {"a province takes its cities", MakeLane(1, "浙江省", ""), Notice("1", "宁波", "散货"),
         true},
        {"free words: all of them, any order", MakeLane(1, "", "", {}, {"冷藏", "急"}),
         Notice("1", "上海", "急！冷藏箱一个"), true},
        {"free words: one missing", MakeLane(1, "", "", {}, {"冷藏", "急"}),
         Notice("1", "上海", "冷藏箱一个"), false},
        {"type", MakeLane(1, "上海", "", {}, {}, 1), Notice("1", "上海", "散货", "0"), false},
        {"type matches", MakeLane(1, "上海", "", {}, {}, 1), Notice("1", "上海", "散货", "1"),
         true},
        {"the whole country", MakeLane(1, "", ""), Notice("1", "广州", "随便"), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            LaneAdmits(LaneRules(c.lane, BuiltInCitiesOf), KeysOf(c.notice, c.notice.Msg_Code)),
            c.admitted)
            << c.what;
    }
}

TEST(LaneRules, ARowFillsTheDialogAndWordsSplitAtEverySeparator) {
    InfoRecord row = Notice("1", "上海", "明天外高桥提40HQ 重箱 去宁波北仑，急", "货源");
    const Lane lane = LaneFromNotice(row, "上海", BuiltInPlaceNames());
    EXPECT_EQ(lane.start, "上海");
    EXPECT_EQ(lane.destination, "宁波");
    EXPECT_EQ(lane.type, 0);
    EXPECT_EQ(lane.boxWords, (std::vector<std::string>{"40HQ", "重箱"}));
    EXPECT_EQ(SplitLaneWords(" 冷藏，急\u3000开顶、冷藏 ,a;b "),
              (std::vector<std::string>{"冷藏", "急", "开顶", "a", "b"}));
    // The server is asked for the most telling list; the rules do the rest.
    EXPECT_EQ(LaneQueryOf(MakeLane(1, "上海", "宁波", {"40HQ"})).keywords, "宁波");
    EXPECT_EQ(LaneQueryOf(MakeLane(1, "上海", "", {"40HQ", "20GP"})).keywords, "40HQ,20GP");
    EXPECT_EQ(LaneQueryOf(MakeLane(1, "上海", "")).inType, "8");
}

TEST(LaneWatch, PollsInTurnReportingOnlyNewsAndEachNoticeOnce) {
    LaneWatch watch(BuiltInCitiesOf);
    watch.SetLanes({MakeLane(1, "上海", "宁波"), MakeLane(2, "上海", "", {"40HQ"})});
    EXPECT_EQ(LaneWatch::PollIntervalMs(2), 15000);
    EXPECT_EQ(LaneWatch::PollIntervalMs(1), 30000);

    // First pages: what is already there is not news, and fills the latest matches.
    auto p1 = watch.NextPoll();
    ASSERT_TRUE(p1 && p1->firstPage && p1->laneId == 1);
    EXPECT_NE(p1->path.find("GetSearchInfo.asp?action=GetTopDatas"), std::string::npos) << p1->path;
    EXPECT_TRUE(
        watch.OnReply(*p1, Reply({Notice("10", "上海", "上海到宁波 40HQ")}, true), Now).empty());
    EXPECT_EQ(watch.Latest(1).size(), 1u);
    // A failed request changes nothing: the lane asks its first page again.
    auto p2 = watch.NextPoll();
    ASSERT_TRUE(p2 && p2->laneId == 2 && p2->firstPage);
    EXPECT_TRUE(watch.OnReply(*p2, "Error", Now).empty());
    auto p1b = watch.NextPoll();
    ASSERT_TRUE(p1b && p1b->laneId == 1 && !p1b->firstPage);
    EXPECT_NE(p1b->path.find("GetNewDatas"), std::string::npos);
    EXPECT_NE(p1b->path.find("=10&"), std::string::npos)
        << "new data after the newest id: " << p1b->path;
    auto p2b = watch.NextPoll();
    ASSERT_TRUE(p2b && p2b->laneId == 2 && p2b->firstPage);
    // Lane 2's first page is empty: whatever its first page shows later is news.
    EXPECT_TRUE(watch.OnReply(*p2b, Reply({}, true), Now).empty());

    // A notice on both lanes is reported by the lane that sees it first, once.
    const InfoRecord both = Notice("11", "上海", "上海到宁波 40HQ 急");
    const InfoRecord other = Notice("12", "上海", "上海到宁波 20GP");
    std::vector<LaneMatch> news = watch.OnReply(*p1b, Reply({both, other}, false), Now);
    ASSERT_EQ(news.size(), 2u);
    EXPECT_EQ(news[0].record.InfoID, "11");
    EXPECT_EQ(watch.Unread(1), 2);
    auto p1c = watch.NextPoll();
    auto p2c = watch.NextPoll();
    ASSERT_TRUE(p1c && p1c->laneId == 1 && !p1c->firstPage);
    ASSERT_TRUE(p2c && p2c->laneId == 2 && p2c->firstPage);
    EXPECT_TRUE(watch.OnReply(*p2c, Reply({both}, true), Now).empty());
    news = watch.OnReply(*p1c, Reply({Notice("13", "上海", "上海到宁波 空车")}, false), Now);
    ASSERT_EQ(news.size(), 1u);
    watch.NextPoll();
    auto p2d = watch.NextPoll();
    ASSERT_TRUE(p2d && p2d->laneId == 2 && !p2d->firstPage);
    news = watch.OnReply(*p2d, Reply({Notice("14", "上海", "上海 40HQ 去昆山")}, false), Now);
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(news[0].laneId, 2);
    EXPECT_EQ(watch.TotalUnread(), 4);
    EXPECT_EQ(watch.LanesAdmitting(KeysOf(both, "上海")), (std::vector<std::int64_t>{1, 2}));

    // Changing a lane's list starts it afresh; a lane kept as it was keeps its state.
    watch.SetLanes({MakeLane(1, "上海", "宁波"), MakeLane(2, "上海", "", {"20GP"})});
    EXPECT_EQ(watch.Unread(1), 3);
    EXPECT_EQ(watch.Unread(2), 0);
    watch.MarkRead(1);
    EXPECT_EQ(watch.TotalUnread(), 0);
}

TEST(NotificationGate, OneNotificationPerLaneIn30sTheRestSummedUp) {
    using namespace std::chrono_literals;
    NotificationGate gate;
    const auto t0 = NotificationGate::Clock::time_point{} + 1h;
    const Lane a = MakeLane(1, "上海", "宁波", {"40HQ"});
    const Lane b = MakeLane(2, "苏州", "");
    auto first = gate.Offer(a, Notice("1", "上海", "40HQ 去宁波"), t0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title, "线路订阅：上海 → 宁波 40HQ");
    EXPECT_EQ(first->body.substr(0, first->body.find('\n')), "上海 → 宁波  09:05");
    EXPECT_EQ(first->infoId, "1");
    // Within 30 s the lane waits; another lane is not held back.
    EXPECT_FALSE(gate.Offer(a, Notice("2", "上海", "40HQ 宁波 二"), t0 + 5s));
    EXPECT_FALSE(gate.Offer(a, Notice("3", "上海", "40HQ 宁波 三"), t0 + 29s));
    EXPECT_TRUE(gate.Offer(b, Notice("4", "苏州", "苏州"), t0 + 6s));
    EXPECT_TRUE(gate.Due(t0 + 29s).empty());
    // At 30 s the two that waited go out as one, naming the newest.
    std::vector<LaneNotification> due = gate.Due(t0 + 30s);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].count, 2);
    EXPECT_EQ(due[0].infoId, "3");
    EXPECT_NE(due[0].body.find("另有 1 条新信息"), std::string::npos);
    EXPECT_TRUE(gate.Due(t0 + 90s).empty());
    // The next match waits for 30 s after that summary, then goes out with what waited.
    EXPECT_FALSE(gate.Offer(a, Notice("5", "上海", "40HQ 宁波 五"), t0 + 40s));
    auto later = gate.Offer(a, Notice("6", "上海", "40HQ 宁波 六"), t0 + 61s);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->count, 2);
    EXPECT_FALSE(gate.Waiting(1));
}

TEST(LaneStore, LanesAreKeptPerMemberAndReloaded) {
    test::TempDir dir;
    const std::string path = dir.File("MyClient.db");
    std::ifstream in(std::string(VELKOR_SOURCE_DIR) + "/res/db/schema.sql");
    const std::string schema(std::istreambuf_iterator<char>(in), {});
    ASSERT_TRUE(LocalStore::EnsureDatabaseFile(path, schema));
    LaneRow ningbo{0, "宁波线", "上海", "宁波", 0, "40HQ 45HQ", "急 冷藏", 1};
    LaneRow suzhou{0, "", "苏州", "", 8, "", "", 0};
    {
        LocalStore store(path, schema);
        ASSERT_TRUE(store.OpenStore());
        ningbo.id = store.SaveLane("demo", ningbo);
        suzhou.id = store.SaveLane("demo", suzhou);
        ASSERT_GT(ningbo.id, 0);
        ASSERT_GT(suzhou.id, ningbo.id);
        EXPECT_GT(store.SaveLane("member01", LaneRow{0, "x", "北京", "", 8, "", "", 1}), 0);
        // Another member's lane is neither changed nor deleted by this one.
        LaneRow foreign = suzhou;
        foreign.name = "改";
        EXPECT_EQ(store.SaveLane("member01", foreign), 0);
        store.DeleteLane("member01", ningbo.id);
        ningbo.notify = 0;
        EXPECT_EQ(store.SaveLane("demo", ningbo), ningbo.id);
    }
    LocalStore store(path, schema);
    ASSERT_TRUE(store.OpenStore());
    EXPECT_EQ(store.ListLanes("demo"), (std::vector<LaneRow>{ningbo, suzhou}));
    store.DeleteLane("demo", ningbo.id);
    EXPECT_EQ(store.ListLanes("demo"), (std::vector<LaneRow>{suzhou}));
    EXPECT_EQ(store.ListLanes("member01").size(), 1u);
}

}  // namespace
}  // namespace velkor
