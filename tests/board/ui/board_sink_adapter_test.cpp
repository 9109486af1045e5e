#include "board/ui/board_sink_adapter.h"

#include <gtest/gtest.h>

#include <QTableView>
#include <QTest>
#include <memory>
#include <thread>

#include "board/feed_fakes.h"
#include "board/feed_runtime.h"
#include "board/ui/alert_sound.h"
#include "board/ui/board_view.h"
#include "model/settings_store.h"
#include "shell/ui_thread.h"
#include "support/temp_dir.h"
#include "support/ui/board_samples.h"

using namespace Qt::Literals::StringLiterals;

namespace velkor {
namespace {

using namespace velkor::testing;

constexpr std::int64_t kUserId = 77;

class RecordingPlayer : public AlertSoundPlayer {
  public:
    void Play(const QString& name) override {
        std::lock_guard lock(mutex);
        played.push_back(name);
    }
    std::mutex mutex;
    std::vector<QString> played;
};

InfoRecord Notice(const std::string& id, const std::string& flag = "5",
                  const std::string& type = "0") {
    InfoRecord r = samples::SampleRecord(std::stoi(id) % 1000);
    r.InfoID = id;
    r.Msg_Flag = flag;
    r.Msg_Type = type;
    r.DealtFlag = r.DeletedFlag = "0";
    return r;
}

class BoardSinkAdapterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir.Path().empty());
        settings = std::make_unique<SettingsStore>(dir.File("Cfg.dat"));
        board.resize(900, 600);
        BoardSinkAdapter::Context context;
        context.settings = settings.get();
        context.displayFlags = [this] { return flags; };
        context.userId = [] { return kUserId; };
        context.caption = [](int inType) { return QStringLiteral("caption %1").arg(inType); };
        adapter = std::make_unique<BoardSinkAdapter>(board, player, context);
    }
    // Lets the queued calls reach the board.
    void Settle() { QTest::qWait(5); }
    QString Display(int row) { return board.Model().DisplayText(row); }

    test::TempDir dir;
    std::unique_ptr<SettingsStore> settings;
    DisplayFlags flags;
    BoardWidget board;
    RecordingPlayer player;
    std::unique_ptr<BoardSinkAdapter> adapter;
};

TEST_F(BoardSinkAdapterTest, WorkerWritesArriveInOrderWithTheSettingsLook) {
    settings->WriteSetting(settings::kFontSize, "20");
    settings->WriteSetting(settings::kFontType, "黑体");
    settings->WriteSetting(settings::kFontColor, std::to_string(settings::Rgb(200, 10, 0)));
    std::thread run([&] {
        adapter->ResetRows(10);
        adapter->WriteRow(0, Notice("100", std::to_string(kUserId)));  // own: bold
        adapter->WriteRow(1, Notice("99"));
        adapter->WriteRow(10, Notice("98"));  // beyond the board: ignored
        adapter->InsertTopRow(Notice("101"));
        adapter->ShowListCount(11);
        adapter->ShowCaption(8);
    });
    run.join();
    Settle();

    BoardModel& model = board.Model();
    ASSERT_EQ(model.rowCount(), 11);
    EXPECT_EQ(model.Cell(0, kColInfoId), u"101"_s);
    EXPECT_EQ(model.Cell(1, kColInfoId), u"100"_s);
    EXPECT_EQ(model.Cell(2, kColInfoId), u"99"_s);
    EXPECT_EQ(model.FilledCount(), 3);
    EXPECT_EQ(model.Cell(2, kColTypeName), u"货源"_s);  // the type name, not the code

    const RowLook own = model.Look(1);
    EXPECT_EQ(own.font.pixelSize(), 20);
    EXPECT_EQ(own.font.family(), u"黑体"_s);
    EXPECT_EQ(own.font.weight(), QFont::Black);
    EXPECT_EQ(own.textColour, qRgb(200, 10, 0));
    EXPECT_EQ(model.Look(2).font.weight(), QFont::Normal);
    EXPECT_EQ(board.ListCountText(), u"共 11 条信息"_s);
    // Rows written by the feed get their fitted height; the placeholders keep theirs.
    EXPECT_NE(board.RowHeight(1), kEmptyRowHeight);
    EXPECT_EQ(board.RowHeight(5), kEmptyRowHeight);
}

TEST_F(BoardSinkAdapterTest, RecomposeFollowsMarksAndSwitchesAndSkipsPlaceholders) {
    // A feed only for its mark lists.
    ScriptedTransport transport;
    FakeClock clock;
    FakeSession session;
    InlineRunner runner;
    RecordingPeers peers;
    BoardFeed feed({transport, clock, *adapter, session, runner, peers});
    adapter->AttachFeed(&feed);

    adapter->ResetRows(5);
    adapter->WriteRow(0, Notice("300"));
    adapter->WriteRow(1, Notice("301"));
    adapter->WriteRow(3, Notice("302"));
    Settle();
    const QString before = Display(3);
    ASSERT_TRUE(before.contains(u"η"_s));

    feed.Marks().AppendDealtMark("300");
    feed.Marks().AppendDeletedMark("301");
    flags.contactHidden = true;
    adapter->RecomposeRows(0, 31);  // reaches past the end of the board
    Settle();
    adapter->AttachFeed(nullptr);

    EXPECT_TRUE(Display(0).startsWith(u"Ξ【已成交】§ "_s)) << Display(0).toStdString();
    EXPECT_EQ(board.Model().Cell(0, kColDealt), u"1"_s);
    EXPECT_EQ(Display(1), u"Ξ该条信息已被删除!§"_s);
    EXPECT_TRUE(Display(3).contains(u"Ψ双击查看电话§ "_s));
    EXPECT_NE(Display(3), before);
    EXPECT_TRUE(Display(2).isEmpty());
    EXPECT_FALSE(board.Model().IsFilled(4));
}

TEST_F(BoardSinkAdapterTest, AlertSoundsOnlyWithSound2On) {
    adapter->PlayAlert(AlertSound::Stock);
    settings->WriteSetting(settings::kSound2, "1");
    std::thread run([&] {
        adapter->PlayAlert(AlertSound::Stock);
        adapter->PlayAlert(AlertSound::Car);
        adapter->PlayAlert(AlertSound::None);
    });
    run.join();
    EXPECT_EQ(player.played, (std::vector<QString>{u"STOCK"_s, u"CAR"_s}));
}

// The feed's timers belong to the module that owns the feed: arming and killing reach it on
// the UI thread, in order with the row writes queued before them.
TEST_F(BoardSinkAdapterTest, TimersGoToTheOwnerInOrderWithTheRows) {
    std::vector<std::string> calls;
    BoardSinkAdapter::Context context;
    context.armTimer = [&](int id, int periodMs) {
        EXPECT_TRUE(OnUiThread());
        calls.push_back("arm " + std::to_string(id) + " " + std::to_string(periodMs) + " rows " +
                        std::to_string(board.RowCount()));
    };
    context.killTimer = [&](int id) { calls.push_back("kill " + std::to_string(id)); };
    BoardSinkAdapter owned(board, player, context);
    std::thread run([&] {
        owned.KillTimer(kNewDataTimer);
        owned.ResetRows(3);
        owned.ArmTimer(kNewDataTimer, kNewDataPeriodMs);
    });
    run.join();
    EXPECT_TRUE(calls.empty());  // nothing before the UI thread runs the queue
    Settle();
    EXPECT_EQ(calls, (std::vector<std::string>{"kill 0", "arm 0 30000 rows 3"}));
}

// A second list's adapter words its count and reads its sound switch from its own source.
TEST_F(BoardSinkAdapterTest, ASecondListHasItsOwnCountTextAndSoundSwitch) {
    class Source : public BoardListSource {
      public:
        std::string_view AlertSoundKey() const override { return settings::kSound; }
        std::string CountText(std::int64_t total) const override {
            return "共 " + std::to_string(total) + " 条匹配信息";
        }
    } source;
    BoardSinkAdapter::Context context;
    context.settings = settings.get();
    context.source = &source;
    BoardWidget pane;
    BoardSinkAdapter second(pane, player, context);
    second.ShowListCount(12);
    adapter->ShowListCount(12);
    Settle();
    EXPECT_EQ(pane.ListCountText(), u"共 12 条匹配信息"_s);
    EXPECT_EQ(board.ListCountText(), u"共 12 条信息"_s);

    settings->WriteSetting(settings::kSound2, "1");  // the board's switch only
    second.PlayAlert(AlertSound::Stock);
    adapter->PlayAlert(AlertSound::Car);
    settings->WriteSetting(settings::kSound, "1");
    second.PlayAlert(AlertSound::Stock);
    EXPECT_EQ(player.played, (std::vector<QString>{u"CAR"_s, u"STOCK"_s}));
}

#ifndef QT_NO_DEBUG
// Debug builds catch a UI-thread-only entry used from a worker (release builds leave the
// check out, so this test is built in debug builds only).
TEST_F(BoardSinkAdapterTest, AWorkerUsingTheAdapterIsCaughtInDebugBuilds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([&] { adapter->AttachFeed(nullptr); }).join(), "off the UI thread");
}
#endif

// Down the board after a scroll-bar jump, notices arriving at the top leave the rows being
// read where they are: the view moves with them, and nothing empty comes into view.
TEST_F(BoardSinkAdapterTest, NewNoticesLeaveTheRowsBeingReadInView) {
    constexpr const char* kTop = "/vexor/client/GetInfo.asp?action=GetTopDatas";
    constexpr const char* kPage = "/vexor/client/GetInfo.asp?action=GetCurDatas";
    constexpr const char* kNew = "/vexor/client/GetInfo.asp?action=GetNewDatas";
    ScriptedTransport transport;
    FakeClock clock;
    FakeSession session;
    InlineRunner runner;
    transport.Reply(kTop, "@@300@@" + Rec("1000") + "@@");
    std::string page = "@@";
    for (int i = 0; i < 50; ++i) page += Rec(std::to_string(900 - i)) + "@@";
    transport.Reply(kPage, page);
    RecordingPeers peers;
    BoardFeed feed({transport, clock, *adapter, session, runner, peers});
    adapter->AttachFeed(&feed);
    feed.SetRegionList({"深圳"});
    board.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));
    feed.StartAfterLogin();
    QTest::qWait(20);  // the view lays out its new rows
    board.Table().scrollTo(board.ViewIndex(150, kColDisplay), QAbstractItemView::PositionAtTop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return board.ScrollMark() > 0; }, 3000));
    Settle();
    const int top = board.FirstVisibleRow();
    ASSERT_TRUE(board.Model().IsFilled(top));
    const std::string reading = board.CellText(top, kColInfoId);
    const std::size_t pages = transport.CountRequests("GetCurDatas");

    transport.Reply(kNew, "@@" + Rec("1001") + "@@" + Rec("1002") + "@@" + Rec("1003") + "@@");
    ASSERT_TRUE(feed.OnTimer(kNewDataTimer));
    Settle();
    ASSERT_EQ(board.RowCount(), 303);
    EXPECT_EQ(board.FirstVisibleRow(), top + 3);
    EXPECT_EQ(board.CellText(board.FirstVisibleRow(), kColInfoId), reading);
    EXPECT_EQ(transport.CountRequests("GetCurDatas"), pages);
    for (int r = board.FirstVisibleRow(); r < board.FirstVisibleRow() + 10; ++r) {
        EXPECT_TRUE(board.Model().IsFilled(r)) << r;
    }
    feed.Shutdown();
    adapter->AttachFeed(nullptr);
}

// The real feed on worker threads: new notices are still drifting in when the list is
// reloaded; what the old run had left to insert never reaches the new list on the screen.
TEST_F(BoardSinkAdapterTest, ARunOutlivingAReloadNeverWritesIntoTheNewList) {
    constexpr const char* kTop = "/vexor/client/GetInfo.asp?action=GetTopDatas";
    constexpr const char* kNew = "/vexor/client/GetInfo.asp?action=GetNewDatas";
    ScriptedTransport transport;
    FakeClock clock;
    FakeSession session;
    ThreadTaskRunner runner;
    transport.Reply(kTop, "@@2@@" + Rec("100") + "@@" + Rec("99") + "@@");
    RecordingPeers peers;
    auto feed = std::make_unique<BoardFeed>(
        BoardFeed::Deps{transport, clock, *adapter, session, runner, peers});
    adapter->AttachFeed(feed.get());
    feed->SetRegionList({"深圳"});
    feed->StartAfterLogin();
    runner.Drain();
    Settle();
    ASSERT_EQ(board.Model().Cell(0, kColInfoId), u"100"_s);

    transport.Reply(kNew, "@@" + Rec("101") + "@@" + Rec("102") + "@@" + Rec("103") + "@@");
    clock.Hold();
    ASSERT_TRUE(feed->OnTimer(kNewDataTimer));
    clock.WaitUntilSleeping();  // 101 is on the board, 102 and 103 wait
    transport.Reply(kTop, "@@1@@" + Rec("900") + "@@");
    ASSERT_TRUE(feed->Reload());
    while (!feed->ListIdle()) std::this_thread::yield();
    clock.Release();
    runner.Drain();
    Settle();

    EXPECT_EQ(board.RowCount(), 1);
    EXPECT_EQ(board.Model().Cell(0, kColInfoId), u"900"_s);
    EXPECT_EQ(board.Model().FilledCount(), 1);
    feed->Shutdown();
    adapter->AttachFeed(nullptr);
}

}  // namespace
}  // namespace velkor
