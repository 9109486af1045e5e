// The live board in the real main window against the reference server, as a member sees it
// after logging in: the own city's first page with its count, a notice published by someone
// else drifting in at the top (the member's own one not), deleted and dealt rows redrawn, a
// page fetched when scrolled into empty rows, the stop/scroll toggle, and a close that ends
// a pacing wait at once.
#include <QAction>
#include <QTableView>
#include <QTest>
#include <atomic>

#include "app/ui/login_dialog.h"
#include "app/ui/main_window.h"
#include "app_fixture.h"
#include "board/board_feed.h"
#include "board/feed_runtime.h"
#include "board/ui/board_delegate.h"
#include "board/ui/board_module.h"
#include "board/ui/board_view.h"
#include "net/request_paths.h"
#include "server/board_db.h"
#include "server/board_requests.h"
#include "shell/session_timer.h"
#include "support/test_server.h"

namespace velkor {
namespace {

using testing_support::AppFixture;
using testing_support::Eventually;

// The real clock with its pauses divided, so pacing takes milliseconds; counts the pauses a
// stop request cut short.
class ScaledClock : public StopClock {
  public:
    bool Sleep(std::chrono::milliseconds duration) override {
        const bool full = StopClock::Sleep(duration / divisor.load());
        if (!full) ++interrupted;
        return full;
    }
    std::atomic<int> divisor{100};
    std::atomic<int> interrupted{0};
};

class MainWindowBoard : public AppFixture {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Ok());
        host_ = server_.Host();
        StartApp(QString::fromStdString(host_));
        auto clock = std::make_unique<ScaledClock>();
        clock_ = clock.get();
        auto board = std::make_unique<BoardModule>(std::move(clock));
        work_ = board.get();
        std::vector<std::unique_ptr<WindowModule>> modules;
        modules.push_back(std::move(board));
        window_ = std::make_unique<MainWindow>(*app_, std::move(modules));
        QObject::connect(window_.get(), &MainWindow::loginDialogOpened, window_.get(),
                         [this](LoginDialog* d) {
                             QTimer::singleShot(0, d, [this, d] {
                                 d->UserEdit()->setText(user_);
                                 d->PasswordEdit()->setText(password_);
                                 QTest::mouseClick(d->LoginButton(), Qt::LeftButton);
                             });
                         });
    }
    void TearDown() override {
        window_.reset();
        AppFixture::TearDown();
    }

    BoardWidget& Board() { return *work_->Board(); }
    BoardFeed& Feed() { return *work_->Feed(); }
    std::string Cell(int row, int column) { return Board().CellText(row, column); }

    // guest2, logged in once (a second login would end the first session).
    const test::MemberSession& Guest() {
        if (guest_.id.empty()) guest_ = test::LoginSession(host_, "guest2", "guest123");
        return guest_;
    }
    // The member's session token, as the window got it at the login.
    std::string OwnToken() { return window_->Session().sessionToken; }

    // Publishes as guest2 in 上海 and returns the new notice's id.
    std::string PublishAsOther(const std::string& content) {
        const std::string guestId = Guest().id;
        test::PublishForm form;
        form.token = Guest().token;
        form.flag = guestId;
        form.userName = "guest2";
        form.company = "深圳鑫海物流有限公司";
        form.content = content;
        EXPECT_EQ(test::Post(host_, test::PublishTarget(form)), "AddOK");
        return test::Get(host_, "/vexor/client/GetInfo.asp?action=GetInfoID&Msg_Flag=" + guestId);
    }

    // One new-data tick, waited for until the run has ended.
    void NewDataTick() {
        window_->Timer(board_timer::kNewData)->Tick();
        EXPECT_FALSE(Feed().NewDataReady());
        ASSERT_TRUE(Eventually([&] { return Feed().NewDataReady(); }));
    }

    test::TestServer server_{{"--seed", "demo"}};
    std::string host_;
    QString user_ = QStringLiteral("demo");
    QString password_ = QStringLiteral("demo123");
    std::unique_ptr<MainWindow> window_;
    BoardModule* work_ = nullptr;
    ScaledClock* clock_ = nullptr;
    test::MemberSession guest_;
};

TEST_F(MainWindowBoard, LiveBoardFromLoginToClose) {
    ASSERT_TRUE(window_->Initialise());
    // A tick before the login runs the login loop; the board work only starts after it.
    window_->Timer(board_timer::kMarks)->Tick();
    ASSERT_TRUE(window_->Session().loggedIn);
    ASSERT_EQ(window_->Session().city, "上海");

    // The own city's first page, its count, caption and the national count.
    ASSERT_TRUE(Eventually([&] { return Feed().Total() > 0 && !Cell(0, kColDisplay).empty(); }));
    const std::int64_t total = Feed().Total();
    EXPECT_EQ(Board().RowCount(), total);
    EXPECT_EQ(Board().ListCountText(), QStringLiteral("共 %1 条信息").arg(total));
    EXPECT_EQ(Board().CaptionText(), QStringLiteral("◆ 上海(021) [全部信息]"));
    ASSERT_TRUE(Eventually([&] { return Board().NationalCountText().size() > 6; }));
    EXPECT_TRUE(Board().NationalCountText().startsWith(QStringLiteral("全国信息数:")));
    int firstPage = 0;
    while (firstPage < total && !Cell(firstPage, kColDisplay).empty()) ++firstPage;
    ASSERT_LT(firstPage + 40, total) << "the demo board needs rows beyond the first page";
    // The feed's timers are the window's: polling armed by the load, marks by the max-id run.
    ASSERT_TRUE(Eventually([&] { return window_->Timer(board_timer::kMarks)->IsActive(); }));
    EXPECT_TRUE(window_->Timer(board_timer::kNewData)->IsActive());
    EXPECT_TRUE(window_->Timer(board_timer::kNationalCount)->IsActive());

    // Someone else publishes, then the member: one tick brings only the other's notice.
    const std::string otherId = PublishAsOther("明天上午洋山提两个40HQ到昆山，价格面议");
    test::PublishForm own;
    own.flag = std::to_string(window_->Session().userId);
    own.token = OwnToken();
    own.content = "今天下午外高桥进一个20GP去嘉定";
    ASSERT_EQ(test::Post(host_, test::PublishTarget(own)), "AddOK");
    NewDataTick();
    ASSERT_TRUE(Eventually([&] { return Cell(0, kColInfoId) == otherId; }))
        << Cell(0, kColInfoId) << " " << Cell(0, kColContent);
    EXPECT_EQ(Feed().Total(), total + 1);
    EXPECT_EQ(Board().RowCount(), total + 1);
    EXPECT_EQ(Board().ListCountText(), QStringLiteral("共 %1 条信息").arg(total + 1));
    EXPECT_NE(Cell(1, kColContent), own.content);

    // Another member deletes one notice and marks another dealt; the next marks tick
    // redraws both rows.
    // Marks need the publisher's session: the rows marked are the member's own or guest2's.
    const std::string ownId = std::to_string(window_->Session().userId);
    auto mark = [&](const char* action, int row) {
        const std::string flag = Cell(row, kColFlag);
        const std::string token = flag == ownId ? OwnToken() : Guest().token;
        return test::Get(
            host_, test::WithToken(std::string("/vexor/client/SetInfo.asp?action=") + action +
                                       "&thisid=" + Cell(row, kColInfoId) + "&Msg_Flag=" + flag,
                                   token));
    };
    std::vector<int> ownRows;
    for (int row = 1; row < firstPage && ownRows.size() < 2; ++row) {
        if (Cell(row, kColFlag) == ownId && Cell(row, kColDealt) == "0") ownRows.push_back(row);
    }
    ASSERT_EQ(ownRows.size(), 2u) << "the demo board needs two of the member's notices on top";
    const int deletedRow = ownRows[0], dealtRow = ownRows[1];
    ASSERT_EQ(Cell(dealtRow, kColDealt), "0");
    ASSERT_EQ(mark("SetDelInfoSign", deletedRow), "SetOK");
    ASSERT_EQ(mark("SetSuccessInfoSign", dealtRow), "SetOK");
    window_->Timer(board_timer::kMarks)->Tick();
    ASSERT_TRUE(Eventually([&] { return Cell(deletedRow, kColDisplay) == "Ξ该条信息已被删除!§"; }))
        << Cell(deletedRow, kColDisplay);
    ASSERT_TRUE(Eventually([&] {
        return Cell(dealtRow, kColDisplay).rfind("Ξ【已成交】§ ", 0) == 0;
    })) << Cell(dealtRow, kColDisplay);
    EXPECT_EQ(Cell(dealtRow, kColDealt), "1");

    // Scrolling into empty rows fetches the page there, and only that page.
    const int target = firstPage + 20;
    ASSERT_TRUE(Cell(target, kColDisplay).empty());
    Board().Table().scrollTo(Board().ViewIndex(target, kColDisplay),
                             QAbstractItemView::PositionAtTop);
    ASSERT_TRUE(Eventually([&] { return Board().ScrollMark() > firstPage; }));
    const int firstVisible = Board().ScrollMark() - 1;  // the mark counts from 1
    ASSERT_TRUE(Eventually([&] { return !Cell(firstVisible, kColDisplay).empty(); }));
    EXPECT_EQ(Feed().PageFrom(), firstVisible);
    EXPECT_TRUE(Cell(firstPage + 1, kColDisplay).empty());

    // Back at the top the mark reads 1 and the first visible row is row 0: a deletion of the
    // notice there is redrawn in row 0.
    Board().Table().scrollToTop();
    ASSERT_TRUE(Eventually([&] { return Board().ScrollMark() == 1; }));
    ASSERT_EQ(mark("SetDelInfoSign", 0), "SetOK");
    window_->Timer(board_timer::kMarks)->Tick();
    ASSERT_TRUE(Eventually([&] { return Cell(0, kColDisplay) == "Ξ该条信息已被删除!§"; }))
        << Cell(0, kColDisplay);

    // A page asked for just before the member's own notice goes on top lands one row lower,
    // where its rows are by then; the own row is bold and its last character inside the cell.
    const int pageRow = firstPage + 5;
    ASSERT_TRUE(Cell(pageRow, kColDisplay).empty());
    test::PublishForm wide;
    wide.flag = std::to_string(window_->Session().userId);
    wide.token = OwnToken();
    wide.content = std::string(40, 'W') + "外高桥进一个20GP去嘉定，今天下午";
    ASSERT_EQ(test::Post(host_, test::PublishTarget(wide)), "AddOK");
    InfoRecord ownNotice;
    ownNotice.InfoID =
        test::Get(host_, "/vexor/client/GetInfo.asp?action=GetInfoID&Msg_Flag=" + wide.flag);
    ownNotice.Msg_Code = wide.code;
    ownNotice.Msg_Type = wide.type;
    ownNotice.Msg_Flag = wide.flag;
    ownNotice.Msg_UserName = wide.userName;
    ownNotice.Msg_Company = wide.company;
    ownNotice.Msg_Content = wide.content;
    ownNotice.PublishTime = "2012-3-7 9:05:02";
    ownNotice.DealtFlag = ownNotice.DeletedFlag = "0";
    const std::string pageReply =
        test::Get(host_, PageByRegionPath("上海", pageRow, Feed().Total(), kAllTypes));
    const std::string expectedId = pageReply.substr(2, pageReply.find("||") - 2);
    ASSERT_TRUE(Feed().RequestPageAt(pageRow));
    ASSERT_TRUE(Feed().ShowOwnNotice(ownNotice, "上海"));
    ASSERT_TRUE(Eventually([&] { return Feed().ListIdle(); }));
    ASSERT_TRUE(Eventually([&] { return Cell(0, kColInfoId) == ownNotice.InfoID; }));
    ASSERT_TRUE(Eventually([&] { return !Cell(pageRow + 1, kColDisplay).empty(); }));
    EXPECT_EQ(Cell(pageRow + 1, kColInfoId), expectedId);
    EXPECT_TRUE(Cell(pageRow, kColDisplay).empty());
    const QModelIndex ownIndex = Board().ViewIndex(0, kColDisplay);
    const QRect ownCell = Board().Table().visualRect(ownIndex);
    const QFont ownFont = Board().Model().Look(0).font;
    EXPECT_GT(ownFont.weight(), QFont::Normal);
    const QRectF drawn =
        Board().Delegate().DrawnBounds(ownCell, Board().Model().DisplayText(0), ownFont);
    EXPECT_LE(drawn.right(), ownCell.left() + ownCell.width() + 0.01);

    // The stop/scroll toggle: off kills polling and reads "离线", on arms it again.
    QAction* toggle = work_->ScrollButton();
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), QStringLiteral("在线"));
    toggle->trigger();
    ASSERT_TRUE(Eventually([&] { return toggle->text() == QStringLiteral("离线"); }));
    EXPECT_FALSE(window_->Timer(board_timer::kNewData)->IsActive());
    work_->ScrollMenuItem()->trigger();
    ASSERT_TRUE(Eventually([&] { return toggle->text() == QStringLiteral("在线"); }));
    EXPECT_TRUE(window_->Timer(board_timer::kNewData)->IsActive());

    // A close during the full 25 s pacing wait ends the wait at once and joins the run.
    Board().Table().scrollToTop();
    const std::string lateId = PublishAsOther("后天洋山进一个45HQ去太仓，急");
    clock_->divisor = 1;
    window_->Timer(board_timer::kNewData)->Tick();
    ASSERT_TRUE(Eventually([&] { return Cell(0, kColInfoId) == lateId; }));
    window_->ExitProgram();
    EXPECT_EQ(clock_->interrupted.load(), 1);
    EXPECT_FALSE(Feed().Running());
    EXPECT_FALSE(window_->Timer(board_timer::kNewData)->IsActive());
    EXPECT_FALSE(window_->Timer(board_timer::kMarks)->IsActive());
    EXPECT_FALSE(window_->Timer(board_timer::kNationalCount)->IsActive());
}

// A member of a quiet city: the first page is valid and empty, and a notice published there
// later still comes in.
TEST_F(MainWindowBoard, AQuietCityGetsItsFirstNotice) {
    const std::string reply = test::Post(
        host_, "/vexor/client/Register.asp?action=Reg&username=quiet1&password=pwquiet1&name1=" +
                   test::Esc("李明") + "&usertype=0&sex=" + test::Esc("男") +
                   "&company=" + test::Esc("拉萨高原物流有限公司") +
                   "&province=" + test::Esc("西藏") + "&city=" + test::Esc("拉萨") +
                   "&url=&sj=13800000009&tel=0891-6000009&tel1=&sj1=&email=&address=" +
                   test::Esc("拉萨城关区1号") +
                   "&post=850000&postcard=11010519491231002X"
                   "&qq=10001&town=" +
                   test::Esc("城关区"));
    ASSERT_EQ(reply, "RegSuccess");
    user_ = QStringLiteral("quiet1");
    password_ = QStringLiteral("pwquiet1");
    ASSERT_TRUE(window_->Initialise());
    window_->Timer(board_timer::kMarks)->Tick();
    ASSERT_TRUE(window_->Session().loggedIn);
    ASSERT_EQ(window_->Session().city, "拉萨");
    ASSERT_TRUE(Eventually([&] {
        return Board().ListCountText() == QStringLiteral("共 0 条信息") &&
               window_->Timer(board_timer::kNewData)->IsActive();
    }));
    EXPECT_EQ(Board().RowCount(), 0);

    test::PublishForm form;
    form.flag = Guest().id;
    form.token = Guest().token;
    form.userName = "guest2";
    form.company = "深圳鑫海物流有限公司";
    form.code = "拉萨";
    form.startCity = "拉萨";
    form.content = "拉萨到日喀则，明天上午一台9.6米厢车";
    ASSERT_EQ(test::Post(host_, test::PublishTarget(form)), "AddOK");
    NewDataTick();
    ASSERT_TRUE(Eventually([&] { return Board().RowCount() == 1; }));
    ASSERT_TRUE(Eventually([&] { return !Cell(0, kColDisplay).empty(); }));
    EXPECT_EQ(Cell(0, kColContent), form.content);
    EXPECT_EQ(Board().ListCountText(), QStringLiteral("共 1 条信息"));
}

TEST_F(MainWindowBoard, AnEndedSessionIsRenewedWhenTheCollectionIsAskedFor) {
    ASSERT_TRUE(window_->Initialise());
    window_->Timer(board_timer::kMarks)->Tick();
    ASSERT_TRUE(window_->Session().loggedIn);
    const std::string token = window_->Session().sessionToken;
    ASSERT_EQ(token.size(), 32u);
    ASSERT_TRUE(Eventually([&] { return Feed().Total() > 0; }));

    // With its session the collection comes; once the session is ended elsewhere (here: the
    // offline signal), asking again logs in again by itself and the collection still comes,
    // without a word to the member.
    ASSERT_TRUE(Feed().ShowCollected());
    ASSERT_TRUE(Eventually([&] { return Feed().Total() == 12; }));
    const std::string userId = std::to_string(window_->Session().userId);
    test::Get(host_,
              test::WithToken("/vexor/client/ChatInfo.asp?action=SetOffLineSign&userid=" + userId,
                              token));
    ASSERT_TRUE(Feed().ShowCollected());
    ASSERT_TRUE(Eventually([&] { return window_->Session().sessionToken != token; }));
    ASSERT_TRUE(Eventually([&] { return Feed().Total() == 12; }));
    EXPECT_EQ(window_->SessionHttp().Renewals(), 1);
    EXPECT_TRUE(Shown().isEmpty());
    window_->ExitProgram();
}

}  // namespace
}  // namespace velkor
