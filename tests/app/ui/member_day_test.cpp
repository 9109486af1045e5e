// A member's day in the whole main window (every module, wired by the composition root)
// against the reference server, with a second member publishing and watching beside it:
// others' notices and the member's own reach the board once each, the board's row commands
// change the row at once and reach the other member at the next mark poll, and a typed
// search pages through its own type only.
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <fstream>

#include "app/ui/app_fixture.h"
#include "app/ui/composition_root.h"
#include "board/board_feed.h"
#include "board/feed_fakes.h"
#include "board/feed_runtime.h"
#include "board/ui/board_module.h"
#include "board/ui/board_notice_list.h"
#include "board/ui/board_view.h"
#include "board/ui/views_module.h"
#include "publish/ui/publish_dialog.h"
#include "publish/ui/publish_module.h"
#include "search/ui/search_module.h"
#include "search/ui/search_results_pane.h"
#include "server/board_requests.h"
#include "shell/session_timer.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/ui/fast_clock.h"

using namespace Qt::Literals::StringLiterals;

namespace velkor {
namespace {

using testing_support::AppFixture;
using testing_support::Eventually;
using testing_support::FastClock;
using testing_support::ModuleOf;

class MemberDay : public AppFixture {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Ok());
        host_ = server_.Host();
        StartApp(QString::fromStdString(host_));
        window_ = CreateMainWindow(*app_, [] { return std::make_unique<FastClock>(); });
        board_ = ModuleOf<BoardModule>(*window_);
        views_ = ModuleOf<ViewsModule>(*window_);
        publish_ = ModuleOf<PublishModule>(*window_);
        search_ = ModuleOf<SearchModule>(*window_);
        ASSERT_TRUE(board_ && views_ && publish_ && search_);
        views_->SetMenuRunner([this](QMenu& menu, const QPoint&) -> QAction* {
            for (QAction* a : menu.actions()) {
                if (a->text() == choice_) {
                    a->trigger();
                    return a;
                }
            }
            ADD_FAILURE() << "no menu entry " << choice_.toStdString();
            return nullptr;
        });
        testing_support::AnswerLoginAs(*window_, u"demo"_s, u"demo123"_s);
        ASSERT_TRUE(window_->Initialise());
        window_->RunLoginLoop();
        ASSERT_TRUE(window_->Session().loggedIn);
        ASSERT_TRUE(Eventually([&] { return Feed().Total() > 0 && Feed().ListIdle(); }));
        other_ = test::LoginSession(host_, "member01", "member01pw");
        ASSERT_FALSE(other_.token.empty());
    }
    void TearDown() override {
        window_.reset();
        AppFixture::TearDown();
    }

    BoardFeed& Feed() { return *board_->Feed(); }
    BoardWidget& Board() { return *board_->Board(); }
    std::string Cell(int row, int column) { return Board().CellText(row, column); }
    int RowOf(const std::string& infoId) {
        for (int r = 0; r < Board().RowCount(); ++r)
            if (Cell(r, kColInfoId) == infoId) return r;
        return -1;
    }
    int CountOf(const std::string& infoId) {
        int n = 0;
        for (int r = 0; r < Board().RowCount(); ++r) n += Cell(r, kColInfoId) == infoId;
        return n;
    }
    // member01 publishes in 上海; the new notice's id.
    std::string OtherPublishes(const std::string& text, const std::string& type = "0") {
        test::PublishForm form;
        form.flag = other_.id;
        form.token = other_.token;
        form.userName = "member01";
        form.type = type;
        form.content = text;
        EXPECT_EQ(test::Post(host_, test::PublishTarget(form)), "AddOK") << text;
        return test::Get(host_, "/vexor/client/GetInfo.asp?action=GetInfoID&Msg_Flag=" + other_.id);
    }
    void RowCommand(const std::string& infoId, const QString& entry) {
        const int row = RowOf(infoId);
        ASSERT_GE(row, 0) << infoId;
        choice_ = entry;
        views_->BoardContextMenu(row, kColDisplay, QPoint());
    }
    void SelectTreeItem(const QString& text) {
        const QList<QTreeWidgetItem*> items =
            views_->Tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(items.isEmpty()) << text.toStdString();
        views_->SelectTreeItem(items.first());
        ASSERT_TRUE(Eventually([&] { return Feed().ListIdle(); }));
    }
    std::size_t LoggedCount(const std::string& part) {
        std::ifstream in(log_);
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);) n += line.find(part) != std::string::npos;
        return n;
    }

    test::TempDir logDir_;
    std::string log_ = logDir_.File("access.log");
    test::TestServer server_{{"--seed", "demo", "--access-log", log_}};
    std::string host_;
    test::MemberSession other_;
    QString choice_;
    std::unique_ptr<MainWindow> window_;
    BoardModule* board_ = nullptr;
    ViewsModule* views_ = nullptr;
    PublishModule* publish_ = nullptr;
    SearchModule* search_ = nullptr;
};

TEST_F(MemberDay, EveryActionReachesEveryListAtOnce) {
    // member01 watches 上海 with the client's own feed.
    testing::LiveSession watcherSession(host_, std::stoll(other_.id));
    testing::FakeClock watcherClock;
    testing::RecordingSink watcherSink(&watcherClock);
    testing::InlineRunner inline_;
    testing::RecordingPeers watcherPeers;
    BoardFeed watcher(
        {app_->Http(), watcherClock, watcherSink, watcherSession, inline_, watcherPeers});
    watcher.StartAfterLogin();

    // Others publish just before and just after demo does.
    const std::string before1 = OtherPublishes("上海到宁波 40HQ 急走 一");
    const std::string before2 = OtherPublishes("上海到苏州 20GP 二");
    publish_->OpenComposer();
    PublishDialog* composer = publish_->Composer();
    ASSERT_NE(composer, nullptr);
    composer->Content()->setPlainText(u"本公司 上海到杭州 专线 每日发车"_s);
    QSignalSpy handled(publish_, &PublishModule::PublishHandled);
    QTest::mouseClick(composer->PublishButton(), Qt::LeftButton);
    ASSERT_TRUE(Eventually([&] { return handled.count() == 1; }));
    ASSERT_EQ(handled.at(0).at(0).toInt(), static_cast<int>(PublishOutcome::Accepted));
    ASSERT_TRUE(Eventually([&] { return Cell(0, kColContent).find("专线") != std::string::npos; }));
    const std::string own = Cell(0, kColInfoId);
    const std::string after = OtherPublishes("上海到南京 散货 三");

    // One poll brings all three of member01's notices, each once, and not the own one again.
    window_->Timer(board_timer::kNewData)->Tick();
    ASSERT_TRUE(Eventually([&] { return RowOf(after) >= 0; }));
    EXPECT_TRUE(Eventually([&] { return Feed().NewDataReady(); }));
    for (const std::string& id : {before1, before2, after, own}) EXPECT_EQ(CountOf(id), 1) << id;

    // Deal and delete from the board's menu of the member's own notices.
    // The search pane shows the own notice too; the row commands reach it as well.
    search_->StartSearch({"上海", "专线", "8"});
    NoticeList* pane = search_->Pane()->List();
    ASSERT_NE(pane, nullptr);
    auto paneRowOf = [&] {
        for (int r = 0; r < pane->RowCount(); ++r)
            if (auto n = pane->RowNotice(r); n && n->InfoID == own) return r;
        return -1;
    };
    ASSERT_TRUE(Eventually([&] { return paneRowOf() >= 0; }));

    SelectTreeItem(u"我的信息"_s);
    ASSERT_TRUE(Eventually([&] { return RowOf(own) >= 0; }));
    const std::size_t dealsBefore = LoggedCount("action=SetSuccessInfoSign&thisid=" + own);
    RowCommand(own, u"设为成交"_s);
    EXPECT_TRUE(Eventually(
        [&] { return Cell(RowOf(own), kColDisplay).find("【已成交】") != std::string::npos; }));
    EXPECT_TRUE(Eventually(
        [&] { return LoggedCount("action=SetSuccessInfoSign&thisid=" + own) == dealsBefore + 1; }));
    EXPECT_TRUE(Eventually(
        [&] { return pane->RowDisplayText(paneRowOf()).find("【已成交】") != std::string::npos; }));
    RowCommand(own, u"设为成交"_s);  // the row is dealt: nothing is sent again
    QTest::qWait(200);
    EXPECT_EQ(LoggedCount("action=SetSuccessInfoSign&thisid=" + own), dealsBefore + 1);

    const int mine = Board().RowCount();
    ASSERT_GT(mine, 1) << "demo needs a second own notice";
    const std::string older = Cell(1, kColInfoId);
    RowCommand(older, u"删除信息"_s);
    EXPECT_TRUE(Eventually([&] {
        return Cell(RowOf(older), kColDisplay).find("该条信息已被删除") != std::string::npos;
    }));

    ASSERT_TRUE(
        Eventually([&] { return LoggedCount("action=SetDelInfoSign&thisid=" + older) == 1; }));

    // member01 sees both marks at its next mark poll.
    watcher.OnTimer(kMarkTimer);
    EXPECT_TRUE(watcher.Marks().IsDealt(own));
    EXPECT_TRUE(watcher.Marks().IsDeleted(older));

    // Collect one of member01's notices from the board, then cancel it in the collection.
    SelectTreeItem(u"上海"_s);
    ASSERT_TRUE(Eventually([&] { return RowOf(before1) >= 0; }));
    RowCommand(before1, u"收藏信息"_s);
    ASSERT_TRUE(
        Eventually([&] { return LoggedCount("action=SetCollectSign&InfoID=" + before1) == 1; }));
    QTest::qWait(100);  // the collection request is answered before the list is asked for
    SelectTreeItem(u"收藏的信息"_s);
    ASSERT_TRUE(Eventually([&] { return RowOf(before1) >= 0; }));
    const int collected = Board().RowCount();
    RowCommand(before1, u"取消收藏"_s);
    EXPECT_TRUE(Eventually([&] { return RowOf(before1) < 0; }));
    EXPECT_EQ(Board().RowCount(), collected - 1);
    EXPECT_EQ(Board().ListCountText(), u"共 %1 条信息"_s.arg(collected - 1));
    watcher.Shutdown();
}

TEST_F(MemberDay, ATypedSearchPagesThroughItsOwnTypeOnly) {
    search_->StartSearch({"全国", "", "1"});
    NoticeList* list = search_->Pane()->List();
    ASSERT_NE(list, nullptr);
    auto* rows = dynamic_cast<BoardNoticeList*>(list);
    ASSERT_TRUE(
        Eventually([&] { return list->RowCount() > 0 && !list->RowDisplayText(0).empty(); }));
    ASSERT_GT(list->RowCount(), 60) << "the demo board needs more than a page of 散货";
    search_->Pane()->PageButton(3)->click();  // to the end
    const int last = list->RowCount() - 1;
    ASSERT_TRUE(Eventually([&] { return !list->RowDisplayText(last).empty(); }));
    rows->Board()->ScrollToTop();
    rows->Board()->Table().scrollTo(rows->Board()->ViewIndex(55, kColDisplay));
    ASSERT_TRUE(Eventually([&] { return !list->RowDisplayText(55).empty(); }));
    for (int r = 0; r < list->RowCount(); ++r) {
        if (list->RowDisplayText(r).empty()) continue;
        EXPECT_EQ(list->RowNotice(r)->Msg_Type, "散货") << "row " << r;
    }
}

}  // namespace
}  // namespace velkor
