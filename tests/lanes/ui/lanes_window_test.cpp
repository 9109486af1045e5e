// Lanes in the whole main window against the reference server: another member's notice on a
// lane raises one notification and the panel's count, and carries the lane's mark on the
// board; a notice off the lane does neither; a click opens the detail window. A lane's match
// comes by the board's watch long before the lanes' timer, and without the watch script the
// lanes poll as before. And the board's instant filter, on its own board.
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>

#include "app/ui/app_fixture.h"
#include "app/ui/composition_root.h"
#include "board/board_feed.h"
#include "board/ui/board_delegate.h"
#include "board/ui/board_filter.h"
#include "board/ui/board_fonts.h"
#include "board/ui/board_module.h"
#include "board/ui/board_view.h"
#include "contacts/ui/contacts_module.h"
#include "lanes/ui/lane_tray.h"
#include "lanes/ui/lanes_module.h"
#include "lanes/ui/lanes_panel.h"
#include "server/board_requests.h"
#include "shell/session_timer.h"
#include "support/test_server.h"
#include "support/ui/board_samples.h"
#include "support/ui/fast_clock.h"

using namespace Qt::Literals::StringLiterals;

namespace velkor {
namespace {

using testing_support::AppFixture;
using testing_support::Eventually;
using testing_support::FastClock;
using testing_support::ModuleOf;

// Long enough for a push, far shorter than the lanes' timer (30 s and more).
constexpr int kPushWaitMs = 5000;

class RecordingNotifications : public NotificationSink {
  public:
    void Notify(const LaneNotification& n) override { shown.push_back(n); }
    std::vector<LaneNotification> shown;
};

class LanesWindow : public AppFixture {
  protected:
    void SetUp() override {
        server_ = std::make_unique<test::TestServer>(serverArgs_);
        ASSERT_TRUE(server_->Ok());
        host_ = server_->Host();
        StartApp(QString::fromStdString(host_));
        window_ = CreateMainWindow(*app_, [] { return std::make_unique<FastClock>(); });
        board_ = ModuleOf<BoardModule>(*window_);
        lanes_ = ModuleOf<LanesModule>(*window_);
        contacts_ = ModuleOf<ContactsModule>(*window_);
        ASSERT_TRUE(board_ && lanes_ && contacts_);
        auto sink = std::make_unique<RecordingNotifications>();
        sink_ = sink.get();
        lanes_->SetNotificationSink(std::move(sink));
        testing_support::AnswerLoginAs(*window_, u"demo"_s, u"demo123"_s);
        ASSERT_TRUE(window_->Initialise());
        window_->RunLoginLoop();
        ASSERT_TRUE(window_->Session().loggedIn);
        ASSERT_TRUE(
            Eventually([&] { return board_->Feed()->Total() > 0 && board_->Feed()->ListIdle(); }));
        other_ = test::LoginSession(host_, "member01", "member01pw");
        ASSERT_FALSE(other_.token.empty());
    }
    void TearDown() override {
        window_.reset();
        AppFixture::TearDown();
    }

    std::string OtherPublishes(const std::string& text) {
        test::PublishForm form;
        form.flag = other_.id;
        form.token = other_.token;
        form.userName = "member01";
        form.type = "0";
        form.content = text;
        EXPECT_EQ(test::Post(host_, test::PublishTarget(form)), "AddOK") << text;
        return test::Get(host_, "/vexor/client/GetInfo.asp?action=GetInfoID&Msg_Flag=" + other_.id);
    }
    // One turn of the lanes' timer, as it ticks, and its request answered.
    void PollOnce() {
        ASSERT_TRUE(Eventually([&] { return !lanes_->PollInFlight(); }));
        const int sent = lanes_->PollsSent();
        window_->Timer(QString::fromUtf8(lanes_timer::kPoll))->Tick();
        ASSERT_TRUE(
            Eventually([&] { return lanes_->PollsSent() > sent && !lanes_->PollInFlight(); }));
    }
    int BoardRowOf(const std::string& infoId) {
        BoardWidget& b = *board_->Board();
        for (int r = 0; r < b.RowCount(); ++r)
            if (b.CellText(r, kColInfoId) == infoId) return r;
        return -1;
    }
    QString MarkOf(int row) {
        BoardWidget& b = *board_->Board();
        return b.Delegate().RowMarkNames(b.Model().index(row, kColDisplay));
    }

    std::vector<std::string> serverArgs_{"--seed", "demo"};
    std::unique_ptr<test::TestServer> server_;
    std::string host_;
    test::MemberSession other_;
    std::unique_ptr<MainWindow> window_;
    BoardModule* board_ = nullptr;
    LanesModule* lanes_ = nullptr;
    ContactsModule* contacts_ = nullptr;
    RecordingNotifications* sink_ = nullptr;
};

TEST_F(LanesWindow, ANoticeOnALaneIsNotifiedOnceCountedAndMarked) {
    Lane lane;
    lane.start = "上海";
    lane.boxWords = {"40HQ"};
    lane.words = {"车道甲"};
    ASSERT_TRUE(lanes_->SaveLane(lane));
    ASSERT_EQ(lanes_->SavedLanes().size(), 1u);
    const std::int64_t id = lanes_->SavedLanes().front().id;
    EXPECT_EQ(lanes_->PollTimer()->PeriodMs(), 30000);
    // Its first page is read at once: nothing there yet is news.
    ASSERT_TRUE(Eventually([&] { return lanes_->PollsSent() >= 1 && !lanes_->PollInFlight(); }));
    EXPECT_TRUE(sink_->shown.empty());

    const std::string on = OtherPublishes("上海外高桥提40HQ 去宁波 车道甲");
    const std::string off = OtherPublishes("上海外高桥提20GP 去宁波 车道甲");
    PollOnce();  // new data after the newest of its first page
    ASSERT_EQ(sink_->shown.size(), 1u);
    EXPECT_EQ(sink_->shown[0].infoId, on);
    EXPECT_EQ(sink_->shown[0].laneId, id);
    EXPECT_EQ(sink_->shown[0].title, "线路订阅：上海 40HQ 车道甲");
    EXPECT_TRUE(lanes_->Panel()->LaneRowText(id).endsWith(u"（未读 1）"_s))
        << lanes_->Panel()->LaneRowText(id).toStdString();
    EXPECT_EQ(lanes_->Tray()->Shown(), 1 + lanes_->ChatUnread());
    EXPECT_EQ(lanes_->LaneMatches(id).size(), 1u);

    // A second match within 30 s is counted, not notified yet.
    const std::string again = OtherPublishes("上海 40HQ 两个 车道甲 再来");
    PollOnce();
    EXPECT_EQ(sink_->shown.size(), 1u);
    EXPECT_EQ(lanes_->Watch().Unread(id), 2);

    // The board marks the lane's rows, not the others.
    window_->Timer(board_timer::kNewData)->Tick();
    ASSERT_TRUE(Eventually([&] { return BoardRowOf(on) >= 0 && BoardRowOf(off) >= 0; }));
    EXPECT_EQ(MarkOf(BoardRowOf(on)), u"上海 40HQ 车道甲"_s);
    EXPECT_TRUE(MarkOf(BoardRowOf(off)).isEmpty());

    // A click on the notification opens the notice's detail window.
    lanes_->OpenMatch(QString::fromStdString(on));
    ASSERT_TRUE(Eventually([&] { return contacts_->Detail() != nullptr; }));

    // Offline the lanes ask nothing; with the server back they go on where they were.
    ASSERT_EQ(server_->Stop(), 0);
    // The lanes' own requests find no server (one answered late just before may hide the
    // first failure: the next tells).
    ASSERT_TRUE(Eventually([&] {
        if (!lanes_->PollInFlight()) window_->Timer(QString::fromUtf8(lanes_timer::kPoll))->Tick();
        return window_->SessionHttp().Connection().Interrupted() && !lanes_->PollInFlight();
    }));
    const int sent = lanes_->PollsSent();
    window_->Timer(QString::fromUtf8(lanes_timer::kPoll))->Tick();
    window_->Timer(QString::fromUtf8(lanes_timer::kPoll))->Tick();
    EXPECT_TRUE(lanes_->Paused());
    EXPECT_EQ(lanes_->PollsSent(), sent);
    EXPECT_EQ(lanes_->Panel()->StatusText(), u"连接中断，订阅暂停"_s);
    ASSERT_TRUE(server_->Restart());
    // The board's poll finds it again (a tick while its last run still ends is dropped).
    ASSERT_TRUE(Eventually([&] {
        window_->Timer(board_timer::kNewData)->Tick();
        return !window_->SessionHttp().Connection().Interrupted();
    }));
    const std::string afterOutage = OtherPublishes("上海 40HQ 车道甲 恢复后");
    PollOnce();
    EXPECT_FALSE(lanes_->Paused());
    EXPECT_EQ(lanes_->Watch().Unread(id), 3);
    EXPECT_EQ(lanes_->LaneMatches(id).front().InfoID, afterOutage);

    // Removed, the lane leaves the marks and the polls.
    lanes_->RemoveLane(id);
    EXPECT_TRUE(MarkOf(BoardRowOf(on)).isEmpty());
    EXPECT_FALSE(lanes_->PollTimer()->IsActive());
}

TEST_F(LanesWindow, AMatchComesByTheWatchWhileTheTimerIsASafetyNet) {
    OtherPublishes("上海外高桥提40HQ 去太仓 已在列表");  // on the lane's list, not a match
    Lane lane;
    lane.start = "上海";
    lane.boxWords = {"40HQ"};
    lane.words = {"车道乙"};
    ASSERT_TRUE(lanes_->SaveLane(lane));
    const std::int64_t id = lanes_->SavedLanes().front().id;
    // Its first page read, the lane's list joins the live watch and the timer slows down.
    ASSERT_TRUE(Eventually([&] { return lanes_->Pushed(); }));
    EXPECT_EQ(lanes_->PollTimer()->PeriodMs(), kLanePollPeriodMs * kWatchSafetyNetFactor);
    EXPECT_TRUE(sink_->shown.empty());

    const std::string on = OtherPublishes("上海外高桥提40HQ 去宁波 车道乙");
    OtherPublishes("上海外高桥提20GP 去宁波 车道乙");  // off the lane
    ASSERT_TRUE(Eventually([&] { return !sink_->shown.empty(); }, kPushWaitMs));
    ASSERT_EQ(sink_->shown.size(), 1u);
    EXPECT_EQ(sink_->shown[0].infoId, on);
    EXPECT_EQ(sink_->shown[0].laneId, id);
    // A second one by the push as well: counted once, not notified within the lane's 30 s.
    const std::string again = OtherPublishes("洋山 40HQ 车道乙 再来");
    ASSERT_TRUE(Eventually([&] { return lanes_->Watch().Unread(id) == 2; }, kPushWaitMs));
    EXPECT_EQ(lanes_->LaneMatches(id).front().InfoID, again);
    EXPECT_EQ(sink_->shown.size(), 1u);
}

class LanesWindowWithoutWatch : public LanesWindow {
  protected:
    LanesWindowWithoutWatch() { serverArgs_ = {"--seed", "demo", "--watch-quiet", "0"}; }
};

TEST_F(LanesWindowWithoutWatch, TheLanesPollAsBefore) {
    ASSERT_TRUE(Eventually([&] { return !board_->Watch()->Offered(); }));
    OtherPublishes("上海外高桥提40HQ 去太仓 已在列表");
    Lane lane;
    lane.start = "上海";
    lane.boxWords = {"40HQ"};
    lane.words = {"车道丙"};
    ASSERT_TRUE(lanes_->SaveLane(lane));
    ASSERT_TRUE(Eventually([&] { return lanes_->PollsSent() >= 1 && !lanes_->PollInFlight(); }));
    EXPECT_FALSE(lanes_->Pushed());
    EXPECT_EQ(lanes_->PollTimer()->PeriodMs(), kLanePollPeriodMs);

    const std::string on = OtherPublishes("上海外高桥提40HQ 去宁波 车道丙");
    PollOnce();
    ASSERT_EQ(sink_->shown.size(), 1u);
    EXPECT_EQ(sink_->shown[0].infoId, on);
}

// Filter texts against a row's text and start city.
TEST(BoardFilterWords, AllWordsInAnyOrderStartCityIncluded) {
    struct Case {
        const char* typed;
        const char* content;
        const char* city;
        bool passes;
    };
    const Case cases[] = {
        {"", "任何", "", true},
        {"宁波", "上海到宁波 40HQ", "上海", true},
        {"40HQ 宁波", "上海到宁波 40HQ", "上海", true},
        {"宁波 40hq", "上海到宁波 40HQ", "上海", true},         // letters in any case
        {"宁波　40HQ", "上海到宁波 40HQ", "上海", true},        // the full-width blank
        {"宁波,40HQ，急", "上海到宁波 40HQ 急", "上海", true},  // commas
        {"宁波 20GP", "上海到宁波 40HQ", "上海", false},        // one word missing
        {"昆山 宁波", "去宁波", "昆山", true},                  // the start city counts
        {"昆山宁波", "去宁波", "昆山", false},                  // a word is not split
        {"宁波昆", "去宁波", "昆山", false},                    // nor read across the two
        {"äGYPTEN", "ÄGypten 急", "", true},                    // beyond ASCII too
        {"  ", "任何", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FilterWords(QString::fromUtf8(c.typed))
                      .Passes(QString::fromUtf8(c.content), QString::fromUtf8(c.city)),
                  c.passes)
            << c.typed << " / " << c.content;
    }
}

TEST(BoardFilter, HidesLoadedRowsCountsThemAndFiltersNewRowsAsTheyArrive) {
    BoardWidget board;
    BoardFilter filter(board);
    board.resize(900, 600);
    board.show();
    const RowLook look{RowFont(u"宋体"_s, 16, false), qRgb(0, 0, 0)};
    board.SetRowCount(14);  // 12 loaded, 2 placeholders
    for (int i = 0; i < 12; ++i) board.WriteCells(i, samples::SampleCells(i), look);
    auto shownRows = [&] {
        std::vector<int> rows;
        for (int r = 0; r < board.RowCount(); ++r)
            if (board.IsRowShown(r)) rows.push_back(r);
        return rows;
    };

    // Routes of the samples repeat every 6 rows: 0 and 6 are 上海到宁波.
    filter.SetText(u"宁波 上海"_s);
    EXPECT_EQ(shownRows(), (std::vector<int>{0, 6}));
    EXPECT_EQ(filter.CountText(), u"显示 2 / 共 12 条"_s);
    filter.SetText(u"宁波"_s);  // also 宁波北仑到苏州 (rows 1 and 7)
    EXPECT_EQ(shownRows(), (std::vector<int>{0, 1, 6, 7}));
    filter.SetText(u"宁波北"_s);  // typed on: only the rows shown are checked again
    EXPECT_EQ(shownRows(), (std::vector<int>{1, 7}));
    EXPECT_EQ(filter.CountText(), u"显示 2 / 共 12 条"_s);
    filter.SetText(u"宁波"_s);
    EXPECT_EQ(shownRows(), (std::vector<int>{0, 1, 6, 7}));

    // A new notice at the top: hidden while empty, shown once written when it matches.
    board.InsertTopRow();
    EXPECT_EQ(shownRows(), (std::vector<int>{1, 2, 7, 8}));
    board.WriteCells(0, samples::SampleCells(12), look);  // 12 % 6 == 0: 上海到宁波
    EXPECT_EQ(shownRows(), (std::vector<int>{0, 1, 2, 7, 8}));
    EXPECT_EQ(filter.CountText(), u"显示 5 / 共 13 条"_s);
    board.InsertTopRow();
    board.WriteCells(0, samples::SampleCells(14), look);  // 深圳盐田到东莞
    EXPECT_EQ(filter.Shown(), 5);
    EXPECT_FALSE(board.IsRowShown(0));

    // Cleared, every row is back and the count goes.
    filter.SetText(QString());
    EXPECT_EQ(static_cast<int>(shownRows().size()), board.RowCount());
    EXPECT_TRUE(filter.CountText().isEmpty());
}

TEST(BoardFilter, RowsArrivingAboveAReaderUnderAFilterLeaveTheRowsReadInPlace) {
    BoardWidget board;
    BoardFilter filter(board);
    board.resize(900, 300);
    board.show();
    const RowLook look{RowFont(u"宋体"_s, 16, false), qRgb(0, 0, 0)};
    board.SetRowCount(600);
    for (int i = 0; i < 600; ++i) board.WriteCells(i, samples::SampleCells(i), look);
    filter.SetText(u"宁波"_s);
    QCoreApplication::processEvents();
    board.Table().verticalScrollBar()->setValue(40);
    QCoreApplication::processEvents();
    const std::string read = board.CellText(board.FirstVisibleRow(), kColInfoId);
    // Rows the filter hides, then one it shows, each as the feed writes it (inserted empty,
    // then filled).
    for (int sample : {602, 608, 600}) {
        board.InsertTopRow();
        board.WriteCells(0, samples::SampleCells(sample), look);
        QCoreApplication::processEvents();
        EXPECT_EQ(board.CellText(board.FirstVisibleRow(), kColInfoId), read) << sample;
    }
}

// Under a filter the grid's rows are not the board's: a row command, a double click, the
// selection and the place read all name the right notice across keystrokes.
TEST(BoardFilter, RowCommandsSelectionAndPlaceNameTheRightNoticeUnderAFilter) {
    BoardWidget board;
    BoardFilter filter(board);
    board.resize(900, 300);
    board.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));
    const RowLook look{RowFont(u"宋体"_s, 16, false), qRgb(0, 0, 0)};
    board.SetRowCount(600);
    for (int i = 0; i < 600; ++i) board.WriteCells(i, samples::SampleCells(i), look);
    std::vector<int> heights;
    for (int i = 0; i < 600; ++i) heights.push_back(board.RowHeight(i));
    QTableView& table = board.Table();
    QSignalSpy menus(&board, &BoardWidget::RowContextMenu);
    QSignalSpy opened(&board, &BoardWidget::RowDoubleClicked);

    filter.SetText(u"宁波北仑"_s);  // rows 1, 7, 13, ...
    QCoreApplication::processEvents();
    const QModelIndex second = board.ViewIndex(7, kColDisplay);
    ASSERT_TRUE(second.isValid());
    const QPoint at = table.visualRect(second).center();
    emit table.customContextMenuRequested(at);
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0][0].toInt(), 7);
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, at);
    emit table.doubleClicked(table.indexAt(at));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toInt(), 7);
    EXPECT_EQ(table.currentIndex(), second);

    // Read further down, then a wider filter: the row read stays on top, row 7 stays chosen.
    table.verticalScrollBar()->setValue(10);
    QCoreApplication::processEvents();
    const int read = board.FirstVisibleRow();
    ASSERT_EQ(read, 61);
    filter.SetText(u"宁波"_s);  // rows 0, 1, 6, 7, ...
    QCoreApplication::processEvents();
    EXPECT_EQ(board.FirstVisibleRow(), read);
    EXPECT_EQ(table.currentIndex(), board.ViewIndex(7, kColDisplay));
    // A narrower one that hides the row read: the next one shown is on top.
    filter.SetText(u"宁波 上海"_s);  // rows 0, 6, ..., 60, 66
    QCoreApplication::processEvents();
    EXPECT_EQ(board.FirstVisibleRow(), 66);
    EXPECT_FALSE(table.currentIndex().isValid());
    // The rows shown keep their heights; cleared, every row is back with its own.
    EXPECT_EQ(board.RowHeight(66), heights[66]);
    filter.SetText(QString());
    QCoreApplication::processEvents();
    EXPECT_EQ(board.FirstVisibleRow(), 66);
    for (int i = 0; i < 600; ++i) ASSERT_EQ(board.RowHeight(i), heights[i]) << i;

    // A notice removed under a filter (a cancelled collection) takes its row along.
    filter.SetText(u"宁波北仑"_s);
    ASSERT_TRUE(board.RemoveRow(7));
    EXPECT_EQ(board.ShownRows().BoardRow(1), 12);  // was row 13
    EXPECT_EQ(filter.CountText(), u"显示 99 / 共 599 条"_s);
}

}  // namespace
}  // namespace velkor
