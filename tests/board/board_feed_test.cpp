#include "board/board_feed.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "board/feed_fakes.h"
#include "board/feed_runtime.h"

namespace velkor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace velkor::testing;

constexpr const char* kTop = "/vexor/client/GetInfo.asp?action=GetTopDatas";
constexpr const char* kKeywordsTop = "/vexor/client/GetSearchInfo.asp?action=GetTopDatas";
constexpr const char* kNew = "/vexor/client/GetInfo.asp?action=GetNewDatas";
constexpr const char* kPage = "/vexor/client/GetInfo.asp?action=GetCurDatas";
constexpr const char* kNums = "/vexor/client/GetNums.asp";
constexpr const char* kDelMax = "/vexor/client/GetDelInfo.asp?action=GetMaxID";
constexpr const char* kDealtMax = "/vexor/client/GetSuccessInfo.asp?action=GetMaxID";
constexpr const char* kDelNew = "/vexor/client/GetDelInfo.asp?action=GetNewDelInfoID";
constexpr const char* kDealtNew = "/vexor/client/GetSuccessInfo.asp?action=GetNewSuccessInfoID";

class BoardFeedTest : public ::testing::Test {
  protected:
    void Make(TaskRunner& runner) {
        feed = std::make_unique<BoardFeed>(
            BoardFeed::Deps{transport, clock, sink, session, runner, peers});
    }
    // Logged in with the first page `firstPage`, the start-up runs over, events cleared.
    void Start(TaskRunner& runner, const std::string& firstPage) {
        transport.Reply(kTop, firstPage);
        transport.Reply(kDelMax, "500");
        transport.Reply(kDealtMax, "600");
        transport.Reply(kNums, "@@@@@1520@@@@@3@@@@@77@@@@@");
        Make(runner);
        feed->SetRegionList({"深圳"});
        feed->StartAfterLogin();
        runner.Drain();
        sink.Clear();
    }
    void StartInline(const std::string& firstPage) { Start(inlineRunner, firstPage); }

    ScriptedTransport transport;
    FakeClock clock;
    RecordingSink sink{&clock};
    FakeSession session;
    InlineRunner inlineRunner;
    ThreadTaskRunner threads;
    RecordingPeers peers;
    std::unique_ptr<BoardFeed> feed;  // last: shut down before the fakes go away
};

TEST_F(BoardFeedTest, AfterLoginTheOwnCityFillsTheBoardAndPollingIsArmed) {
    transport.Reply(kTop, "@@137@@" + Rec("41") + "@@" + Rec("40") + "@@");
    transport.Reply(kDelMax, "500");
    transport.Reply(kDealtMax, "Error");
    transport.Reply(kNums, "@@@@@1520@@@@@3@@@@@77@@@@@");
    Make(inlineRunner);
    EXPECT_FALSE(feed->OnTimer(kNewDataTimer));  // before login the caller runs the login
    feed->StartAfterLogin();

    EXPECT_THAT(sink.Events(), ElementsAre("caption 8", "count 137", "reset 137", "write 0 41",
                                           "write 1 40", "repaint", "arm 0 30000", "arm 1 30000",
                                           "national 1520", "arm 10 60000"));
    EXPECT_EQ(transport.Requests().front(),
              "GET board.test/vexor/client/GetInfo.asp?action=GetTopDatas&Code=%C9%EE%DB%DA"
              "&inType=8");
    EXPECT_EQ(feed->Total(), 137);
    EXPECT_EQ(feed->TopInfoId(), "41");
    EXPECT_TRUE(feed->NewDataReady());
    EXPECT_EQ(feed->DelMaxId(), "500");
    EXPECT_EQ(feed->DealtMaxId(), "");  // a failure is not an id: asked again at the mark pace
}

TEST_F(BoardFeedTest, FailedFirstPageLeavesAnEmptyBoardWithoutPolling) {
    transport.Reply(kTop, "Error");
    Make(inlineRunner);
    feed->StartAfterLogin();
    EXPECT_THAT(sink.Events("reset"), ElementsAre("reset 0"));
    EXPECT_THAT(sink.Events("count"), ElementsAre("count 0"));
    EXPECT_THAT(sink.Events("arm 0"), IsEmpty());
    EXPECT_FALSE(feed->NewDataReady());
    EXPECT_TRUE(feed->OnTimer(kNewDataTimer));
    EXPECT_EQ(transport.CountRequests("GetNewDatas"), 0u);
}

TEST_F(BoardFeedTest, RecordsBeyondTheTotalAreNotWritten) {
    StartInline("@@1@@" + Rec("9") + "@@" + Rec("8") + "@@");
    feed->Reload();
    EXPECT_THAT(sink.Events("write"), ElementsAre("write 0 9"));
}

struct PacingCase {
    int records;
    long pauseMs;
};

class NewDataPacing : public BoardFeedTest, public ::testing::WithParamInterface<PacingCase> {};

TEST_P(NewDataPacing, NewNoticesEnterOverTwentyFiveSeconds) {
    StartInline("@@1@@" + Rec("100") + "@@");
    std::string reply = "@@";
    for (int i = 1; i <= GetParam().records; ++i) reply += Rec(std::to_string(100 + i)) + "@@";
    transport.Reply(kNew, reply);

    ASSERT_TRUE(feed->OnTimer(kNewDataTimer));
    EXPECT_EQ(transport.Requests().back(),
              "GET board.test/vexor/client/GetInfo.asp?action=GetNewDatas&maxid=100"
              "&Code=%C9%EE%DB%DA&inType=8");
    std::vector<long> expectedTimes;
    for (int i = 0; i < GetParam().records; ++i) expectedTimes.push_back(i * GetParam().pauseMs);
    EXPECT_EQ(sink.InsertTimes(), expectedTimes);
    EXPECT_EQ(clock.Sleeps(), std::vector<long>(GetParam().records, GetParam().pauseMs));
    // The last one in is the newest: row 0 and the next maxid.
    EXPECT_EQ(feed->TopInfoId(), std::to_string(100 + GetParam().records));
    EXPECT_EQ(feed->Total(), 1 + GetParam().records);
    EXPECT_EQ(sink.Events("count").back(), "count " + std::to_string(1 + GetParam().records));
    EXPECT_TRUE(feed->NewDataReady());
}

INSTANTIATE_TEST_SUITE_P(Replies, NewDataPacing,
                         ::testing::Values(PacingCase{1, 25000}, PacingCase{3, 8333},
                                           PacingCase{7, 3571}));

TEST_F(BoardFeedTest, OwnNoticesAreNotInsertedByPolling) {
    StartInline("@@1@@" + Rec("100") + "@@");
    transport.Reply(kNew, "@@" + Rec("101", "77") + "@@" + Rec("102", "5", "1") + "@@" +
                              Rec("103", "0", "2") + "@@");
    feed->OnTimer(kNewDataTimer);
    // 77 is the member; "0" is the service desk, never own. Types 0/1 sound, type 2 is silent.
    EXPECT_THAT(sink.Events("insert"), ElementsAre("insert 102", "insert 103"));
    EXPECT_THAT(sink.Events("alert"), ElementsAre("alert CAR"));
    EXPECT_EQ(clock.Sleeps(), std::vector<long>(2, 25000 / 3));
}

TEST_F(BoardFeedTest, UnusableNewDataReplySelectsTheHostAgain) {
    StartInline("@@1@@" + Rec("100") + "@@");
    transport.Reply(kNew, "@@");
    feed->OnTimer(kNewDataTimer);
    EXPECT_EQ(peers.hostSelections, 0);
    transport.Reply(kNew, "Error");
    feed->OnTimer(kNewDataTimer);
    EXPECT_EQ(peers.hostSelections, 1);
    EXPECT_THAT(sink.Events("insert"), IsEmpty());
    EXPECT_TRUE(feed->NewDataReady());  // the next tick polls again
    feed->OnTimer(kNewDataTimer);
    EXPECT_EQ(transport.CountRequests("GetNewDatas"), 3u);
}

TEST_F(BoardFeedTest, ATickDuringThePacingWaitStartsNoSecondRun) {
    transport.Reply(kNew, "@@" + Rec("101") + "@@");
    Start(threads, "@@1@@" + Rec("100") + "@@");

    clock.Hold();
    ASSERT_TRUE(feed->OnTimer(kNewDataTimer));
    clock.WaitUntilSleeping();  // the one record is in; the 25 s wait has begun
    EXPECT_FALSE(feed->NewDataReady());
    feed->OnTimer(kNewDataTimer);
    feed->OnTimer(kNewDataTimer);
    clock.Release();
    threads.Drain();
    EXPECT_EQ(transport.CountRequests("GetNewDatas"), 1u);
    EXPECT_THAT(sink.Events("insert"), ElementsAre("insert 101"));
    EXPECT_TRUE(feed->NewDataReady());
}

// A push is a trigger for the normal new-data run: one that comes while a run is under way
// runs once more after it (from the newest id listed, so nothing twice and nothing skipped),
// pushed notices enter at the short pace, and the timers tick five times slower while the
// watch is live.
TEST_F(BoardFeedTest, APushDuringARunRunsOnceMoreAfterItAndTheTimersFollowTheWatch) {
    transport.Reply(kNew, "@@" + Rec("101") + "@@");
    transport.Reply(std::string(kNew) + "&maxid=101", "@@" + Rec("102") + "@@");
    transport.Reply(std::string(kNew) + "&maxid=102", "@@");
    Start(threads, "@@1@@" + Rec("100") + "@@");
    ASSERT_EQ(feed->Interest().lists.size(), 1u);
    EXPECT_EQ(feed->Interest().lists[0].code, "深圳");
    EXPECT_EQ(feed->Interest().lists[0].seen, "100");
    EXPECT_TRUE(feed->Interest().marks);

    feed->WatchLive(true);
    EXPECT_THAT(sink.Events("arm"), ElementsAre("arm 0 150000", "arm 1 150000"));
    clock.Hold();
    feed->NewNotices();
    clock.WaitUntilSleeping();  // 101 is in; its pause has begun
    feed->NewNotices();         // not dropped: it runs after this one
    clock.Release();
    threads.Drain();
    EXPECT_THAT(sink.Events("insert"), ElementsAre("insert 101", "insert 102"));
    EXPECT_EQ(transport.CountRequests("GetNewDatas"), 2u);
    for (long ms : clock.Sleeps()) EXPECT_LE(ms, kNewDataShortPauseMs);
    EXPECT_EQ(feed->Interest().lists[0].seen, "102");

    sink.Clear();
    feed->WatchLive(false);
    EXPECT_THAT(sink.Events("arm"), ElementsAre("arm 0 30000", "arm 1 30000"));
    // Scrolling off: the list leaves the watch (the marks stay).
    feed->SetScrolling(false);
    EXPECT_TRUE(feed->Interest().lists.empty());
    EXPECT_TRUE(feed->Interest().marks);
}

TEST_F(BoardFeedTest, ASecondReloadWhileOneRunsIsDropped) {
    Start(threads, "@@1@@" + Rec("100") + "@@");

    transport.Reply(kKeywordsTop, "@@2@@" + Rec("300") + "@@" + Rec("299") + "@@");
    transport.Gate(kKeywordsTop);
    std::size_t before = transport.Requests().size();
    ASSERT_TRUE(feed->ApplyCategory(*FindCategoryCommand(CategoryMenu::View, "到达信息")));
    transport.WaitForRequests(before + 1);
    EXPECT_FALSE(feed->ListIdle());
    EXPECT_FALSE(feed->ApplyCategory(*FindCategoryCommand(CategoryMenu::View, ">>散货信息")));
    EXPECT_FALSE(feed->RequestPageAt(5));  // page fetches wait for the same flag
    transport.Open();
    threads.Drain();

    EXPECT_EQ(transport.CountRequests("GetTopDatas"), 2u);  // the login's and the first change's
    EXPECT_EQ(feed->Selection().mode, BoardMode::ByKeywords);
    EXPECT_EQ(feed->Selection().inType, kAllTypes);  // the dropped change changed nothing
    EXPECT_THAT(sink.Events("write"), ElementsAre("write 0 300", "write 1 299"));
    EXPECT_TRUE(feed->ListIdle());
}

TEST_F(BoardFeedTest, ARunThatEndsAfterAReloadWritesNothingIntoTheNewList) {
    Start(threads, "@@1@@" + Rec("100") + "@@");
    transport.Reply(kNew, "@@" + Rec("101") + "@@" + Rec("102") + "@@");
    clock.Hold();
    feed->OnTimer(kNewDataTimer);
    clock.WaitUntilSleeping();  // 101 is in, 102 waits
    transport.Reply(kTop, "@@1@@" + Rec("900") + "@@");
    sink.Clear();
    ASSERT_TRUE(feed->Reload());
    while (!feed->ListIdle()) std::this_thread::yield();
    clock.Release();
    threads.Drain();

    EXPECT_THAT(sink.Events("insert"), IsEmpty());
    EXPECT_THAT(sink.Events("write"), ElementsAre("write 0 900"));
    EXPECT_EQ(feed->TopInfoId(), "900");
    EXPECT_TRUE(feed->NewDataReady());  // armed by the reload, not left off by the old run
}

TEST_F(BoardFeedTest, WithScrollingOffNoNewDataIsAskedButMarksAre) {
    StartInline("@@1@@" + Rec("100") + "@@");
    feed->SetScrolling(false);
    EXPECT_THAT(sink.Events(), ElementsAre("kill 0", "scrolling off"));
    feed->OnTimer(kNewDataTimer);
    feed->OnTimer(kMarkTimer);
    EXPECT_EQ(transport.CountRequests("GetNewDatas"), 0u);
    EXPECT_EQ(transport.CountRequests("GetNewDelInfoID"), 1u);
    EXPECT_EQ(transport.CountRequests("GetNewSuccessInfoID"), 1u);
    sink.Clear();
    feed->ToggleScrolling();
    EXPECT_THAT(sink.Events(), ElementsAre("arm 0 30000", "scrolling on"));
}

TEST_F(BoardFeedTest, MarkRunsAdvanceTheMaxIdsAndRecomposeTheRowsInView) {
    StartInline("@@1@@" + Rec("100") + "@@");
    feed->OnBoardScrolled(40, 0, [](std::int64_t) { return true; });
    sink.Clear();
    transport.Reply(kDelNew, "@@812||4471@@809||4460@@808||4471@@");
    transport.Reply(kDealtNew, "@@610||4471@@609||4471@@607||@@");
    feed->OnTimer(kMarkTimer);

    EXPECT_EQ(transport.Requests()[transport.Requests().size() - 2],
              "GET board.test/vexor/client/GetDelInfo.asp?action=GetNewDelInfoID&maxid=500");
    EXPECT_EQ(feed->DelMaxId(), "812");
    EXPECT_EQ(feed->DealtMaxId(), "610");
    EXPECT_EQ(feed->Marks().DeletedMarks().Text(), "B4471E|B4460E|B4471E");
    EXPECT_EQ(feed->Marks().DealtMarks().Text(), "B4471E");
    EXPECT_THAT(sink.Events("recompose"), ElementsAre("recompose 39 31", "recompose 39 31"));
    EXPECT_EQ(clock.Sleeps(), (std::vector<long>{400, 400}));

    // A failed reply changes nothing; an older reply cannot take the max id back.
    transport.Reply(kDelNew, "Error");
    transport.Reply(kDealtNew, "@@605||1@@");
    sink.Clear();
    feed->OnTimer(kMarkTimer);
    EXPECT_EQ(feed->DelMaxId(), "812");
    EXPECT_EQ(feed->DealtMaxId(), "610");
    EXPECT_THAT(sink.Events("recompose"), ElementsAre("recompose 39 31"));
}

// A window that keeps timer 10 itself starts the runs one by one: none before the load has
// turned Running on, then each once; the count asks the application's current host while
// the board asks the session's own copy.
TEST_F(BoardFeedTest, StepwiseStartRunsEachStepOnceAndLeavesTimer10ToTheWindow) {
    transport.Reply(kTop, "@@1@@" + Rec("41") + "@@");
    transport.Reply(kDelMax, "500");
    transport.Reply(kDealtMax, "600");
    transport.Reply(kNums, "@@@@@1520@@@@@3@@@@@77@@@@@");
    Make(inlineRunner);
    feed->StartMaxIdRun();
    feed->StartNationalCount();
    EXPECT_THAT(transport.Requests(), IsEmpty());

    feed->StartInitialLoad();
    feed->StartInitialLoad();  // once only
    feed->StartMaxIdRun();
    feed->StartNationalCount();
    std::vector<std::string> requests = transport.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].rfind("GET board.test/vexor/client/GetInfo.asp?action=GetTopDatas", 0),
              0u);
    EXPECT_EQ(requests[1], std::string("GET board.test") + kDelMax);
    EXPECT_EQ(requests[3], std::string("GET current.test") + kNums);
    EXPECT_THAT(sink.Events("arm"), ElementsAre("arm 0 30000", "arm 1 30000"));
    EXPECT_THAT(sink.Events("national"), ElementsAre("national 1520"));
}

TEST_F(BoardFeedTest, NationalCountRetriesOnErrorAndEmptyReplies) {
    StartInline("@@1@@" + Rec("100") + "@@");
    transport.Reply(kNums, "Error");
    std::size_t before = transport.CountRequests("GetNums");
    feed->OnTimer(kNationalCountTimer);
    EXPECT_EQ(transport.CountRequests("GetNums") - before, 11u);
    EXPECT_EQ(clock.Sleeps(), std::vector<long>(10, 10));
    EXPECT_THAT(sink.Events("national"), IsEmpty());  // the shown count stays

    transport.Reply(kNums, "@@@@@1530@@@@@@@@@@9@@@@@");
    feed->OnTimer(kNationalCountTimer);
    transport.Reply(kNums, "@@@@@15");  // not a count reply: keep what is shown
    feed->OnTimer(kNationalCountTimer);
    EXPECT_THAT(sink.Events("national"), ElementsAre("national 1530"));
}

TEST(ScrollCheck, PlansTheRecomposeRangeAndThePage) {
    auto filledBut = [](std::vector<std::int64_t> empty) {
        return [empty](std::int64_t row) {
            return std::find(empty.begin(), empty.end(), row) == empty.end();
        };
    };
    struct Case {
        std::int64_t top, rows;
        std::vector<std::int64_t> empty;
        std::int64_t recomposeCount;
        std::optional<std::int64_t> pageAt;
    } cases[] = {
        {10, 1000, {10}, 0, 10},             // top row empty: its page, nothing re-composed
        {10, 1000, {14, 20}, 4, 14},         // rows 10..13 re-composed, page from 14
        {10, 1000, {}, 21, std::nullopt},    // all filled: 10..30 re-composed
        {10, 1000, {31}, 21, std::nullopt},  // row 31 is outside the check
        {995, 1000, {}, 5, std::nullopt},    // the board ends at 999
        {1000, 1000, {}, 0, std::nullopt},   // past the end
    };
    for (const Case& c : cases) {
        ScrollCheckPlan plan = PlanScrollCheck(c.top, c.rows, filledBut(c.empty));
        EXPECT_EQ(plan.recomposeFirst, c.top);
        EXPECT_EQ(plan.recomposeCount, c.recomposeCount) << c.top;
        EXPECT_EQ(plan.pageAt, c.pageAt) << c.top;
    }
    // A taller view is checked down to its last visible row.
    ScrollCheckPlan tall = PlanScrollCheck(10, 1000, filledBut({45}), 40);
    EXPECT_EQ(tall.recomposeCount, 35);
    EXPECT_EQ(tall.pageAt, 45);
    // ScrollMark counts from 1; the view has no header row.
    EXPECT_EQ(FirstVisibleRowOf(0), 0);
    EXPECT_EQ(FirstVisibleRowOf(1), 0);
    EXPECT_EQ(FirstVisibleRowOf(61), 60);
}

TEST_F(BoardFeedTest, ScrollingIntoEmptyRowsFetchesTheirPage) {
    StartInline("@@137@@" + Rec("100") + "@@");
    transport.Reply(kPage, "@@" + Rec("60") + "@@" + Rec("59") + "@@");
    feed->OnBoardScrolled(50, 137, [](std::int64_t row) { return row < 52; });
    EXPECT_EQ(feed->PageFrom(), 52);
    EXPECT_EQ(transport.Requests().back(),
              "GET board.test/vexor/client/GetInfo.asp?action=GetCurDatas&Code=%C9%EE%DB%DA"
              "&StartNum=52&TotalNum=137&inType=8");
    EXPECT_THAT(sink.Events(),
                ElementsAre("recompose 49 3", "write 52 60", "write 53 59", "repaint"));
    EXPECT_TRUE(feed->ListIdle());

    sink.Clear();
    transport.Reply(kPage, "Error");  // rows stay empty, asked for again next time
    EXPECT_TRUE(feed->RequestPageAt(80));
    EXPECT_THAT(sink.Events(), IsEmpty());
    EXPECT_TRUE(feed->ListIdle());
}

// ScrollMark is the first visible row + 1: a jump leaves no visible row unchecked, and a
// refresh after marks reaches row 0 once the view is back at the top.
TEST_F(BoardFeedTest, TheFirstVisibleRowIsFetchedAndRefreshed) {
    StartInline("@@137@@" + Rec("100") + "@@");
    transport.Reply(kPage, "@@" + Rec("60") + "@@");
    feed->OnBoardScrolled(61, 137, [](std::int64_t row) { return row < 1; });
    EXPECT_EQ(feed->PageFrom(), 60);
    EXPECT_THAT(sink.Events("write"), ElementsAre("write 60 60"));

    sink.Clear();
    feed->OnBoardScrolled(
        1, 137, [](std::int64_t) { return true; }, ViewRows{40, {}});
    EXPECT_THAT(sink.Events("recompose"), ElementsAre("recompose 0 41"));
    transport.Reply(kDelNew, "@@812||100@@");
    sink.Clear();
    feed->OnTimer(kMarkTimer);
    EXPECT_THAT(sink.Events("recompose"), ElementsAre("recompose 0 41"));
    EXPECT_TRUE(feed->Marks().IsDeleted("100"));
}

// A notice inserted at the top while a page is asked for moves the page's rows down by one:
// the page lands where its rows are when it is written, not where they were.
TEST_F(BoardFeedTest, APageLandsBelowNoticesInsertedWhileItWasAsked) {
    Start(threads, "@@137@@" + Rec("100") + "@@");
    InfoRecord own;
    own.InfoID = "9000";
    own.Msg_Code = "深圳";
    own.Msg_Type = "0";
    own.Msg_Flag = "77";

    transport.Reply(kPage, "@@" + Rec("60") + "@@" + Rec("59") + "@@");
    transport.Gate(kPage);
    std::size_t before = transport.Requests().size();
    ASSERT_TRUE(feed->RequestPageAt(52));
    transport.WaitForRequests(before + 1);
    ASSERT_TRUE(feed->ShowOwnNotice(own, ""));
    transport.Open();
    threads.Drain();
    EXPECT_EQ(transport.CountRequests("StartNum=52&TotalNum=137&"), 1u);  // as when asked
    EXPECT_THAT(sink.Events("write"), ElementsAre("write 53 60", "write 54 59"));

    // The screen has not yet applied that insert when it checks its rows: what it sees as
    // row 52 is the feed's row 53, and the page is asked for and written there.
    sink.Clear();
    ViewRows view;
    view.insertsShown = feed->InsertCount() - 1;
    feed->OnBoardScrolled(
        52, 138, [](std::int64_t row) { return row < 52; }, view);
    threads.Drain();
    EXPECT_EQ(transport.Requests().back(),
              "GET board.test/vexor/client/GetInfo.asp?action=GetCurDatas&Code=%C9%EE%DB%DA"
              "&StartNum=53&TotalNum=138&inType=8");
    EXPECT_THAT(sink.Events(),
                ElementsAre("recompose 52 1", "write 53 60", "write 54 59", "repaint"));
}

// A valid list of no notices is a loaded board: polling is armed, and notices published
// there later come in. Only a failed first page leaves polling off.
TEST_F(BoardFeedTest, AnEmptyFirstPageStillPolls) {
    StartInline("@@0@@");
    EXPECT_TRUE(feed->NewDataReady());
    transport.Reply(kNew, "@@" + Rec("101") + "@@");
    ASSERT_TRUE(feed->OnTimer(kNewDataTimer));
    EXPECT_EQ(transport.Requests().back(),
              "GET board.test/vexor/client/GetInfo.asp?action=GetNewDatas&maxid="
              "&Code=%C9%EE%DB%DA&inType=8");
    EXPECT_THAT(sink.Events("insert"), ElementsAre("insert 101"));
    EXPECT_EQ(feed->Total(), 1);

    // The same with the toggle off while the list loads: turning it on polls.
    sink.Clear();
    transport.Reply(kTop, "@@0@@");
    feed->SetScrolling(false);
    ASSERT_TRUE(feed->Reload());
    EXPECT_THAT(sink.Events("arm 0"), IsEmpty());
    feed->SetScrolling(true);
    EXPECT_THAT(sink.Events("arm 0"), ElementsAre("arm 0 30000"));
    std::size_t polls = transport.CountRequests("GetNewDatas");
    feed->OnTimer(kNewDataTimer);
    EXPECT_EQ(transport.CountRequests("GetNewDatas"), polls + 1);
}

// A failed max-id request must not become the id every mark poll sends: the mark ticks ask
// for the max id until one arrives, then poll with it.
TEST_F(BoardFeedTest, AFailedMaxIdIsAskedAgainUntilOneArrives) {
    transport.Reply(kTop, "@@1@@" + Rec("100") + "@@");
    transport.Reply(kDelMax, "500");
    transport.Reply(kDealtMax, "Error");
    Make(inlineRunner);
    feed->SetRegionList({"深圳"});
    feed->StartAfterLogin();
    EXPECT_EQ(feed->DealtMaxId(), "");
    feed->OnTimer(kMarkTimer);
    EXPECT_EQ(transport.CountRequests("GetNewDelInfoID&maxid=500"), 1u);
    EXPECT_EQ(transport.CountRequests("GetNewSuccessInfoID"), 0u);
    EXPECT_EQ(transport.CountRequests(kDealtMax), 2u);

    transport.Reply(kDealtMax, "600");
    feed->OnTimer(kMarkTimer);
    EXPECT_EQ(feed->DealtMaxId(), "600");
    EXPECT_EQ(transport.CountRequests("GetNewSuccessInfoID"), 0u);  // this tick got the id
    transport.Reply(kDealtNew, "@@611||4471@@");
    feed->OnTimer(kMarkTimer);
    EXPECT_EQ(transport.CountRequests("GetNewSuccessInfoID&maxid=600"), 1u);
    EXPECT_EQ(feed->DealtMaxId(), "611");
    EXPECT_EQ(transport.CountRequests("maxid=Error"), 0u);
}

TEST_F(BoardFeedTest, ReloadRepliesDecideWhetherPollingIsArmed) {
    StartInline("@@1@@" + Rec("100") + "@@");
    struct Case {
        std::string reply;
        std::vector<std::string> events;
    } cases[] = {
        {"@@2@@" + Rec("7") + "@@",
         {"kill 0", "caption 8", "count 2", "reset 2", "write 0 7", "repaint", "arm 0 30000"}},
        {"@@0@@", {"kill 0", "caption 8", "count 0", "reset 0", "repaint", "arm 0 30000"}},
        {"Error", {"kill 0", "caption 8", "count 0", "reset 0"}},
    };
    for (const Case& c : cases) {
        transport.Reply(kTop, c.reply);
        sink.Clear();
        ASSERT_TRUE(feed->Reload());
        EXPECT_EQ(sink.Events(), c.events) << c.reply;
        EXPECT_TRUE(feed->ListIdle());
    }
}

TEST_F(BoardFeedTest, PersonalViewsAndRecentlyViewed) {
    StartInline("@@1@@" + Rec("100") + "@@");
    transport.Reply("/vexor/client/GetCollectInfo.asp", "@@0@@");
    ASSERT_TRUE(feed->ShowCollected());
    EXPECT_EQ(transport.Requests().back(),
              "GET board.test/vexor/client/GetCollectInfo.asp?action=GetTopDatas&Msg_Flag=B77E");
    feed->OnTimer(kNewDataTimer);  // no polling in a personal view
    EXPECT_EQ(transport.CountRequests("GetNewDatas"), 0u);

    peers.recentlyViewed = "@@1@@" + Rec("55") + "@@";
    std::size_t requests = transport.Requests().size();
    ListSelection sel = feed->Selection();
    sel.mode = BoardMode::RecentlyViewed;
    sink.Clear();
    ASSERT_TRUE(feed->Reload(sel));
    EXPECT_EQ(transport.Requests().size(), requests);  // built locally
    EXPECT_THAT(sink.Events("write"), ElementsAre("write 0 55"));
    EXPECT_THAT(sink.Events("arm"), IsEmpty());
}

TEST_F(BoardFeedTest, OwnNoticeIsShownWhenItMatchesTheList) {
    StartInline("@@1@@" + Rec("100") + "@@");
    auto notice = [](std::string code, std::string content, std::string type) {
        InfoRecord r;
        r.InfoID = "9000";
        r.Msg_Code = std::move(code);
        r.Msg_Content = std::move(content);
        r.Msg_Type = std::move(type);
        r.Msg_Flag = "77";
        return r;
    };
    feed->SetRegionList({"深圳", "东莞"});
    EXPECT_TRUE(feed->ShowOwnNotice(notice("深圳", "x", "0"), ""));           // code in the list
    EXPECT_TRUE(feed->ShowOwnNotice(notice("广州", "x", "1"), "东莞"));       // start city
    EXPECT_TRUE(feed->ShowOwnNotice(notice("广州", "去东莞", "2"), "广州"));  // a word of it
    EXPECT_FALSE(feed->ShowOwnNotice(notice("广州", "去佛山", "0"), "广州"));
    EXPECT_FALSE(feed->ShowOwnNotice(notice("", "x", "0"), ""));  // empty matches nothing

    ASSERT_TRUE(feed->ApplyCategory(*FindCategoryCommand(CategoryMenu::View, ">>散货信息")));
    EXPECT_FALSE(feed->ShowOwnNotice(notice("深圳", "x", "0"), ""));  // other type
    EXPECT_TRUE(feed->ShowOwnNotice(notice("深圳", "x", "1"), ""));
    feed->SetScrolling(false);
    EXPECT_FALSE(feed->ShowOwnNotice(notice("深圳", "x", "1"), ""));

    feed->SetScrolling(true);
    ASSERT_TRUE(feed->ShowMyInfo());  // the type stays 1
    EXPECT_TRUE(feed->ShowOwnNotice(notice("广州", "x", "1"), "广州"));
    EXPECT_EQ(feed->TopInfoId(), "9000");
}

TEST_F(BoardFeedTest, AnOwnNoticeOnTopDoesNotHideWhatOthersPublishedMeanwhile) {
    StartInline("@@1@@" + Rec("3028") + "@@");
    const std::string own = std::to_string(session.userId);
    InfoRecord mine;
    mine.InfoID = "3041";
    mine.Msg_Code = "深圳";
    mine.Msg_Type = "0";
    mine.Msg_Flag = own;
    ASSERT_TRUE(feed->ShowOwnNotice(mine, "深圳"));
    EXPECT_EQ(feed->TopInfoId(), "3041");

    // The server lists what others published before and after, and the own notice again.
    transport.Reply(kNew, "@@" + Rec("3037") + "@@" + Rec("3040") + "@@" + Rec("3041", own) + "@@" +
                              Rec("3042") + "@@");
    sink.Clear();
    feed->OnTimer(kNewDataTimer);
    EXPECT_NE(transport.Requests().back().find("maxid=3028&"), std::string::npos)
        << transport.Requests().back();
    EXPECT_THAT(sink.Events("insert"), ElementsAre("insert 3037", "insert 3040", "insert 3042"));

    transport.Reply(kNew, "@@");
    feed->OnTimer(kNewDataTimer);
    EXPECT_NE(transport.Requests().back().find("maxid=3042&"), std::string::npos)
        << transport.Requests().back();
}

TEST_F(BoardFeedTest, ShutdownEndsAPacingWaitAtOnce) {
    StopClock realClock;
    transport.Reply(kTop, "@@1@@" + Rec("100") + "@@");
    transport.Reply(kNew, "@@" + Rec("101") + "@@" + Rec("102") + "@@");
    BoardFeed own({transport, realClock, sink, session, threads, peers});
    own.StartAfterLogin();
    threads.Drain();
    own.OnTimer(kNewDataTimer);
    while (sink.Events("insert").empty()) std::this_thread::yield();
    own.Shutdown();  // would otherwise wait 12.5 s for the second notice
    EXPECT_THAT(sink.Events("insert"), ElementsAre("insert 101"));
    EXPECT_FALSE(own.Running());
    EXPECT_FALSE(own.OnTimer(kNewDataTimer));
}

// A second list on the same machinery: its own requests, reply pauses and count, the board's
// marks; the board's own runs (max ids, marks, national count) stay with the board.
class SecondListSource : public ListSource {
  public:
    std::string FirstPagePath(const ListSelection& sel) const override {
        return "/second/first?code=" + ListSelector(sel);
    }
    std::string PagePath(const ListSelection&, std::int64_t startNum,
                         std::int64_t totalNum) const override {
        return "/second/page?from=" + std::to_string(startNum) +
               "&total=" + std::to_string(totalNum);
    }
    std::string NewDataPath(const ListSelection&, std::string_view maxid) const override {
        return "/second/new?maxid=" + std::string(maxid);
    }
    int FirstPageReplyPauseMs() const override { return 200; }
    int NewDataReplyPauseMs() const override { return 400; }
    bool Admits(const ListSelection&, const InfoRecord&, std::string_view,
                std::int64_t) const override {
        return true;
    }
    std::string_view AlertSoundKey() const override { return "SoundZorvan"; }
    std::string CountText(std::int64_t total) const override {
        return "共 " + std::to_string(total) + " 条匹配信息";
    }
};

TEST_F(BoardFeedTest, ASecondListRunsTheSameMachineryWithItsOwnRequests) {
    StartInline("@@1@@" + Rec("100") + "@@");
    SecondListSource source;
    RecordingSink secondSink;
    FakeClock secondClock;
    BoardFeed second({transport, secondClock, secondSink, session, inlineRunner, peers, &source,
                      &feed->Marks()});
    EXPECT_FALSE(second.Reload());  // not before it is activated
    second.Activate();
    second.SetRegionList({"深圳"});
    transport.Reply("/second/first", "@@40@@" + Rec("300") + "@@" + Rec("299") + "@@");
    ASSERT_TRUE(second.Reload());
    EXPECT_THAT(secondSink.Events(),
                ElementsAre("kill 0", "caption 8", "count 40", "reset 40", "write 0 300",
                            "write 1 299", "repaint", "arm 0 30000"));

    transport.Reply("/second/page", "@@" + Rec("290") + "@@");
    transport.Reply("/second/new", "@@" + Rec("301") + "@@");
    second.OnBoardScrolled(11, 40, [](std::int64_t row) { return row < 2; });  // row 10 on top
    ASSERT_TRUE(second.OnTimer(kNewDataTimer));
    EXPECT_EQ(transport.Requests().back(), "GET board.test/second/new?maxid=300");
    EXPECT_EQ(transport.CountRequests("/second/page?from=10&total=40"), 1u);
    EXPECT_THAT(secondSink.Events("insert"), ElementsAre("insert 301"));
    EXPECT_EQ(secondClock.Sleeps(), (std::vector<long>{200, 400, 25000}));
    EXPECT_EQ(transport.CountRequests("GetInfo.asp"), 1u);  // the board's login page only

    feed->Marks().AppendDeletedMark("300");
    EXPECT_TRUE(second.Marks().IsDeleted("300"));
    EXPECT_EQ(&second.Source(), &source);
    EXPECT_EQ(&feed->Source(), &BoardListSource::Instance());
    second.Shutdown();
}

TEST(RegionCode, JoinedByCommasUnlessTheWholeCountry) {
    EXPECT_EQ(RegionCodeText({}), "");
    EXPECT_EQ(RegionCodeText({"深圳"}), "深圳");
    EXPECT_EQ(RegionCodeText({"深圳", "东莞"}), "深圳,东莞");
    EXPECT_EQ(RegionCodeText({"深圳", "全国信息"}), "全国信息");
}

}  // namespace
}  // namespace velkor
