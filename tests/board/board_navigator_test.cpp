/*
 * Tests how a BoardNavigator turns menu choices (category items, region lists, leaf entries and
 * long-term items) into BoardFeed selections and requests, all against scripted transport, clock,
 * sink and session fakes. The fixture's Start scripts a reply for each startup request, builds the
 * feed and then a navigator over it, seeds the region list, starts the feed and drains the runner,
 * so each test begins from a loaded 深圳 board with an empty sink. The peers object passed to the
 * feed reads the navigator's recently viewed list, which ties feed and navigator together. The
 * rest checks that RecentlyViewedList round-trips through ParseInfoList, and checks the free
 * helpers for menus, double clicks and the contact toggle.
 */
#include "board/board_navigator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "board/board_actions.h"
#include "board/feed_fakes.h"
#include "board/feed_runtime.h"
#include "net/list_parser.h"

namespace velkor {
namespace {

using ::testing::ElementsAre;
using namespace velkor::testing;

// Region mode and keyword mode request these two top-data paths; tests match them in LastRequest
// or gate the keyword one.
constexpr const char* kTop = "/vexor/client/GetInfo.asp?action=GetTopDatas";
constexpr const char* kKeywordsTop = "/vexor/client/GetSearchInfo.asp?action=GetTopDatas";

// A feed logged in for member 77 in 深圳 and a navigator over it; friends 老王 (123).
class BoardNavigatorTest : public ::testing::Test {
  protected:
    // Replies are scripted before the feed starts, so every startup request has an answer. The
    // record ids 100 to 400 show which source a row came from.
    void Start(TaskRunner& runner) {
        transport.Reply(kTop, "@@1@@" + Rec("100") + "@@");
        transport.Reply(kKeywordsTop, "@@1@@" + Rec("200") + "@@");
        transport.Reply("/vexor/client/GetInfoByID.asp", "@@1@@" + Rec("300") + "@@");
        transport.Reply("/vexor/client/GetCollectInfo.asp", "@@1@@" + Rec("400") + "@@");
        // Both GetMaxID paths answer with a bare value, not an @@-framed list.
        transport.Reply("/vexor/client/GetDelInfo.asp?action=GetMaxID", "1");
        transport.Reply("/vexor/client/GetSuccessInfo.asp?action=GetMaxID", "1");
        feed = std::make_unique<BoardFeed>(
            BoardFeed::Deps{transport, clock, sink, session, runner, peers});
        // The member callback's 77 shows up later as Msg_Flag=77 and B77E. The friend lookup
        // returns nullopt for names not in friends, which sends such names down the region path.
        nav = std::make_unique<BoardNavigator>(
            BoardNavigator::Deps{*feed, [] { return std::int64_t{77}; },
                                 [this](std::string_view name) -> std::optional<std::int64_t> {
                                     auto it = friends.find(std::string(name));
                                     if (it == friends.end()) return std::nullopt;
                                     return it->second;
                                 }});
        // This must come before StartAfterLogin so that the first load uses 深圳.
        nav->SetRegionListAtLogin({"深圳"});
        feed->StartAfterLogin();
        // Draining lets the startup requests finish, whichever runner is used; clearing the sink
        // then leaves only each test's own events.
        runner.Drain();
        sink.Clear();
    }
    // Calls back(), so at least one request must already have been sent.
    std::string LastRequest() { return transport.Requests().back(); }

    ScriptedTransport transport;
    FakeClock clock;
    RecordingSink sink{&clock};
    FakeSession session;
    InlineRunner inlineRunner;
    ThreadTaskRunner threads;
    std::map<std::string, std::int64_t> friends{{"老王", 123}};
    // The recently viewed list is the navigator's.
    class NavigatorPeers : public RecordingPeers {
      public:
        explicit NavigatorPeers(BoardNavigatorTest& test) : test_(test) {}
        // Reads through nav, so the feed may ask for this reply only after Start or the test has
        // built the navigator.
        std::string RecentlyViewedReply() override { return test_.nav->Recent().ListReply(); }

      private:
        BoardNavigatorTest& test_;
    } peers{*this};
    std::unique_ptr<BoardFeed> feed;
    std::unique_ptr<BoardNavigator> nav;  // last: goes before the feed
};

// The "<<" prefix picks an arrivals item with check 5, and the caption drops the prefix. Selecting
// a city then returns to region mode with inType 1 and replaces the region list with that city,
// while the caption stays.
TEST_F(BoardNavigatorTest, ClickingACityInAnArrivalsCategoryGoesBackToRegionsKeepingTheType) {
    Start(inlineRunner);
    ASSERT_TRUE(nav->ApplyCategory(CategoryMenu::View, "<<到达散货"));
    EXPECT_EQ(feed->Selection().mode, BoardMode::ByKeywords);
    EXPECT_EQ(nav->CategoryCaption(), "到达散货");
    EXPECT_EQ(nav->CategoryCheck(), 5);

    EXPECT_EQ(nav->SelectLeaf("广州"), BoardNavigator::Outcome::Reloading);
    EXPECT_EQ(feed->Selection().mode, BoardMode::ByRegion);
    EXPECT_EQ(feed->Selection().inType, 1);
    EXPECT_THAT(nav->RegionList(), ElementsAre("广州"));
    EXPECT_THAT(LastRequest(), ::testing::HasSubstr("GetInfo.asp?action=GetTopDatas"));
    EXPECT_THAT(LastRequest(), ::testing::HasSubstr("inType=1"));
    // The category button still names the arrivals category that chose the type.
    EXPECT_EQ(nav->CategoryCaption(), "到达散货");
}

// Each list holding 全国信息, and also the empty list, empties the board with a "reset 0" event and no
// request, yet it is still stored as given.
TEST_F(BoardNavigatorTest, TheWholeCountryEmptiesTheBoardWithoutARequest) {
    Start(inlineRunner);
    for (std::vector<std::string> entries :
         {std::vector<std::string>{"全国信息"}, std::vector<std::string>{"上海", "全国信息"},
          std::vector<std::string>{}}) {
        sink.Clear();
        std::size_t requests = transport.Requests().size();
        EXPECT_EQ(nav->ApplyRegionList(entries), BoardNavigator::Outcome::Emptied);
        EXPECT_THAT(sink.Events("reset"), ElementsAre("reset 0"));
        EXPECT_EQ(transport.Requests().size(), requests);
        EXPECT_EQ(nav->RegionList(), entries);
    }
}

TEST_F(BoardNavigatorTest, PersonalViewsAndFriendsChooseTheirLists) {
    Start(inlineRunner);
    struct Case {
        const char* entry;
        BoardMode mode;
        const char* request;  // fragment of the request, "" for none
    };
    // Seeds notice 55 so that the 最近查看 case can write it from memory without a request.
    nav->Recent().Add(NoticeFromRowCells(
        MakeRowCells(InfoRecord{"55", "深圳", "散货", "深圳到东莞", "1", "2", "0", "", "", "u", "",
                                "5", "", "0", "0", "2012-03-07 09:05:02"},
                     "x")));
    // Own notices use the member id 77 and collected ones use B77E. A known friend uses their id,
    // 123, and the unknown 老李 falls back to a region top-data request.
    const Case cases[] = {
        {"我的信息", BoardMode::ByPublisher, "GetInfoByID.asp?action=GetTopDatas&Msg_Flag=77"},
        {"收藏的信息", BoardMode::Collected, "GetCollectInfo.asp?action=GetTopDatas&Msg_Flag=B77E"},
        {"老王", BoardMode::ByPublisher, "GetInfoByID.asp?action=GetTopDatas&Msg_Flag=123"},
        {"老李", BoardMode::ByRegion, "GetInfo.asp?action=GetTopDatas"},
        {"最近查看", BoardMode::RecentlyViewed, ""},
    };
    for (const Case& c : cases) {
        sink.Clear();
        std::size_t requests = transport.Requests().size();
        EXPECT_EQ(nav->SelectLeaf(c.entry), BoardNavigator::Outcome::Reloading) << c.entry;
        EXPECT_EQ(feed->Selection().mode, c.mode) << c.entry;
        // An empty fragment marks the local case: no new request, and exactly the seeded row is
        // written.
        if (*c.request != '\0') {
            EXPECT_THAT(LastRequest(), ::testing::HasSubstr(c.request)) << c.entry;
        } else {
            EXPECT_EQ(transport.Requests().size(), requests);
            EXPECT_THAT(sink.Events("write"), ElementsAre("write 0 55"));
        }
    }
}

TEST_F(BoardNavigatorTest, AChangeDuringAReloadIsDroppedAndChangesNothing) {
    // Real threads together with a gated keyword reply keep the reload in flight. WaitForRequests
    // makes sure it has started before the other changes are tried.
    Start(threads);
    transport.Gate(kKeywordsTop);
    std::size_t before = transport.Requests().size();
    ASSERT_TRUE(nav->ApplyCategory(CategoryMenu::CategoryPopup, "到达信息"));
    transport.WaitForRequests(before + 1);

    // While the reload runs, both kinds of change are refused, and the caption, check and region
    // list keep their earlier values.
    EXPECT_FALSE(nav->ApplyCategory(CategoryMenu::CategoryPopup, ">>散货信息"));
    EXPECT_EQ(nav->SelectLeaf("广州"), BoardNavigator::Outcome::Dropped);
    EXPECT_EQ(nav->CategoryCaption(), "到达信息");
    EXPECT_EQ(nav->CategoryCheck(), 3);
    EXPECT_THAT(nav->RegionList(), ElementsAre("深圳"));
    transport.Open();
    threads.Drain();
    EXPECT_EQ(feed->Selection().inType, 2);  // the pop-up's 到达信息 asks for type 2
    EXPECT_EQ(feed->Selection().mode, BoardMode::ByKeywords);
    // Once drained, a button choice is accepted again and moves back to region mode.
    EXPECT_TRUE(nav->ApplyCategory(CategoryMenu::Button, "散货信息"));
    threads.Drain();
    EXPECT_EQ(nav->CategoryCaption(), "散货信息");
    EXPECT_EQ(feed->Selection().mode, BoardMode::ByRegion);
}

// The feed is never started and the navigator gets empty callbacks, so every change is refused,
// the default caption stays and no request goes out.
TEST_F(BoardNavigatorTest, NothingChangesBeforeTheBoardRuns) {
    feed = std::make_unique<BoardFeed>(
        BoardFeed::Deps{transport, clock, sink, session, inlineRunner, peers});
    nav = std::make_unique<BoardNavigator>(BoardNavigator::Deps{*feed, {}, {}});
    EXPECT_FALSE(nav->ApplyCategory(CategoryMenu::View, "全部信息"));
    EXPECT_EQ(nav->CategoryCaption(), "搜索分类");
    EXPECT_FALSE(nav->ChooseLongTerm("长期出发信息"));
    EXPECT_EQ(nav->SelectLeaf("广州"), BoardNavigator::Outcome::Dropped);
    EXPECT_TRUE(transport.Requests().empty());
}

// A long-term item changes only the caption and the check; an unrecognised item returns false and
// leaves the caption as it was.
TEST_F(BoardNavigatorTest, LongTermItemsChangeOnlyTheButtonCaptionAndCheck) {
    Start(inlineRunner);
    std::size_t requests = transport.Requests().size();
    EXPECT_TRUE(nav->ChooseLongTerm("长期到达信息"));
    EXPECT_EQ(nav->AllInfoCaption(), "长期到达信息");
    EXPECT_EQ(nav->LongTermCheck(), 1);
    EXPECT_FALSE(nav->ChooseLongTerm("货运招标信息"));
    EXPECT_EQ(nav->AllInfoCaption(), "长期到达信息");
    EXPECT_EQ(transport.Requests().size(), requests);
}

// Adding id 1 again moves it to the end, and the empty-id row is ignored, leaving 3 rows: 2, 3, 1.
TEST(RecentlyViewed, ANoticeSeenAgainMovesToTheEndAndTheListParsesBack) {
    RecentlyViewedList list;
    auto notice = [](const char* id, const char* type) {
        return InfoRecord{
            id,   "深圳", type, "深圳到东莞", "0755-1", "138", "1", "np",
            "qq", "u",    "3",  "5",          "公司",   "1",   "0", "2012-03-07 09:05:02"};
    };
    list.Add(notice("1", "货源"));
    list.Add(notice("2", "散货"));
    list.Add(notice("3", "奇怪"));
    list.Add(notice("1", "货源"));
    list.Add(notice("", "货源"));  // a placeholder row has no notice
    ASSERT_EQ(list.Size(), 3u);
    EXPECT_EQ(list.Rows().back()[0], "1");
    // Column 5 holds the eighth InfoRecord field, so Rows keeps a different order from InfoRecord.
    EXPECT_EQ(list.Rows().back()[5], "np");  // the table's own column order

    // The reply is framed with a count header, which is why it parses with ListHeader::WithCount.
    InfoList parsed = ParseInfoList(list.ListReply(), ListHeader::WithCount, [] { return ""; });
    EXPECT_EQ(parsed.total, 3);
    ASSERT_EQ(parsed.records.size(), 3u);
    // Type names map back to Msg_Type: 散货 gives 1, the unknown 奇怪 gives 2, and 货源 gives 0, as the
    // expected record shows.
    EXPECT_EQ(parsed.records[0].InfoID, "2");
    EXPECT_EQ(parsed.records[0].Msg_Type, "1");
    EXPECT_EQ(parsed.records[1].Msg_Type, "2");  // unknown row names come back as 2
    InfoRecord expected = notice("1", "0");
    EXPECT_EQ(parsed.records[2], expected);
    // An empty list still gives a count of 0.
    EXPECT_EQ(RecentlyViewedList().ListReply(), "@@0@@");
}

TEST(BoardActions, MenusByRegionListAndRowsThatOpenThem) {
    // Only an exact personal view name selects its own menu; a city, or a comma-joined list that
    // holds one, gets the Board menu.
    EXPECT_EQ(MenuKindFor("我的信息"), BoardMenuKind::MyInfo);
    EXPECT_EQ(MenuKindFor("收藏的信息"), BoardMenuKind::Collected);
    EXPECT_EQ(MenuKindFor("深圳"), BoardMenuKind::Board);
    EXPECT_EQ(MenuKindFor("我的信息,深圳"), BoardMenuKind::Board);
    EXPECT_EQ(MenuItems(BoardMenuKind::MyInfo).size(), 5u);
    EXPECT_EQ(MenuItems(BoardMenuKind::Collected)[1].command, BoardCommand::CancelCollect);
    EXPECT_EQ(MenuItems(BoardMenuKind::Board)[1].text, "收藏信息");

    // Empty text and the deleted-notice text are not live; a completed notice that still has its
    // route is.
    EXPECT_FALSE(IsLiveNoticeText(""));
    EXPECT_FALSE(IsLiveNoticeText("Ξ该条信息已被删除!§"));
    EXPECT_TRUE(IsLiveNoticeText("Ξ【已成交】§ 深圳到东莞"));
}

TEST(BoardActions, DoubleClickByColumn) {
    struct Case {
        int column;
        bool running, guest;
        DoubleClickAction action;
    };
    // Column 7 opens Detail even when the board is not running and the user is a guest. Column 10
    // is refused when the board is not running, column 12 is refused to a guest, and columns 9 and
    // 0 do nothing.
    const Case cases[] = {
        {7, false, true, DoubleClickAction::Detail},
        {8, true, false, DoubleClickAction::Detail},
        {10, true, false, DoubleClickAction::Chat},
        {11, true, false, DoubleClickAction::ShowVerification},
        {12, true, false, DoubleClickAction::NetPhoneCall},
        {10, false, false, DoubleClickAction::None},
        {12, true, true, DoubleClickAction::None},
        {9, true, false, DoubleClickAction::None},
        {0, true, false, DoubleClickAction::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DoubleClickActionFor(c.column, c.running, c.guest), c.action) << c.column;
    }
    // Only "1" counts as verified; any other value, the empty one included, gives the warning.
    EXPECT_EQ(VerificationText("1"), "该会员身份证已通过验证！");
    EXPECT_EQ(VerificationText("0"), "该会员身份证还未通过验证，请谨慎交易！");
    EXPECT_EQ(VerificationText(""), "该会员身份证还未通过验证，请谨慎交易！");
}

TEST(BoardActions, ContactToggle) {
    DisplayFlags flags;
    // When the first argument is true, the call is ignored and the flags are left alone. Otherwise
    // each call flips between Hidden and Shown, and the caption names the action the button would
    // take next.
    EXPECT_EQ(ToggleContactDisplay(true, false, flags), ContactToggle::Ignored);
    EXPECT_FALSE(flags.contactHidden);
    EXPECT_EQ(ToggleContactDisplay(false, false, flags), ContactToggle::Hidden);
    EXPECT_EQ(ContactButtonCaption(flags.contactHidden), "解密");
    EXPECT_EQ(ToggleContactDisplay(false, false, flags), ContactToggle::Shown);
    EXPECT_EQ(ContactButtonCaption(flags.contactHidden), "加密");
    for (int i = 0; i < 2; ++i) {
        // When the second argument is true, the result is Locked and contact stays hidden, however
        // often it is called.
        EXPECT_EQ(ToggleContactDisplay(false, true, flags), ContactToggle::Locked);
        EXPECT_TRUE(flags.contactHidden);
    }
}

}  // namespace
}  // namespace velkor
