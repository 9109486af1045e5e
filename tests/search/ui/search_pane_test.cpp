// The three ways of searching in the real main window against the reference server: each
// fills the results pane below the board with the search requests (as the server's access
// log shows them), the pane keeps itself current while the board is online, pages in rows
// as it is scrolled, and closing it gives the board its full height again.
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <fstream>

#include "app/ui/app_fixture.h"
#include "app/ui/login_dialog.h"
#include "app/ui/main_window.h"
#include "board/board_feed.h"
#include "board/feed_runtime.h"
#include "board/ui/board_module.h"
#include "board/ui/board_notice_list.h"
#include "board/ui/board_view.h"
#include "model/settings_store.h"
#include "search/ui/keyword_boxes.h"
#include "search/ui/quick_search_bar.h"
#include "search/ui/search_dialogs.h"
#include "search/ui/search_module.h"
#include "search/ui/search_results_pane.h"
#include "server/board_requests.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/ui/fast_clock.h"
#include "wire/region_table.h"
#include "wire/url_encoding.h"

using namespace Qt::Literals::StringLiterals;

namespace velkor {
namespace {

using testing_support::AppFixture;
using testing_support::Eventually;
using testing_support::FastClock;

class SearchPaneTest : public AppFixture {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Ok());
        host_ = server_.Host();
        StartApp(QString::fromStdString(host_));
        auto board = std::make_unique<BoardModule>(std::make_unique<FastClock>());
        board_ = board.get();
        board->SetListClocks([] { return std::make_unique<FastClock>(); });
        auto search = std::make_unique<SearchModule>(board->Link());
        search_ = search.get();
        std::vector<std::unique_ptr<WindowModule>> modules;
        modules.push_back(std::move(board));
        modules.push_back(std::move(search));
        window_ = std::make_unique<MainWindow>(*app_, std::move(modules));
        testing_support::AnswerLoginAs(*window_, u"demo"_s, u"demo123"_s);
        ASSERT_TRUE(window_->Initialise());
        window_->RunLoginLoop();
        ASSERT_TRUE(window_->Session().loggedIn);
        ASSERT_TRUE(Eventually([&] { return board_->Feed()->Total() > 0; }));
    }
    void TearDown() override {
        window_.reset();
        AppFixture::TearDown();
    }

    // Access-log lines of GetSearchInfo.asp from `from` on.
    std::vector<std::string> SearchRequests(std::size_t from = 0) {
        std::ifstream in(log_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            if (line.find("/vexor/client/GetSearchInfo.asp?") != std::string::npos)
                lines.push_back(line.substr(line.find("/vexor/")));
        }
        if (from < lines.size())
            lines.erase(lines.begin(), lines.begin() + long(from));
        else
            lines.clear();
        return lines;
    }
    bool Logged(const std::string& target) {
        for (const std::string& line : SearchRequests())
            if (line.rfind(target + " ", 0) == 0) return true;
        return false;
    }
    NoticeList& List() { return *search_->Pane()->List(); }
    BoardNoticeList& Second() { return dynamic_cast<BoardNoticeList&>(List()); }
    bool PaneFilled() {
        return List().CountText().startsWith(u"共 "_s) && List().RowCount() > 0 &&
               !Second().Board()->CellText(0, kColDisplay).empty();
    }

    test::TempDir logDir_;
    std::string log_ = logDir_.File("access.log");
    test::TestServer server_{{"--seed", "demo", "--access-log", log_}};
    std::string host_;
    std::unique_ptr<MainWindow> window_;
    BoardModule* board_ = nullptr;
    SearchModule* search_ = nullptr;
};

// A search over every city and county of a province with a long keyword: its caption is
// shown shortened, and the main window needs no more room for it than for a short one.
TEST_F(SearchPaneTest, ALongSearchCaptionNeverWidensTheMainWindow) {
    SearchQuery query{"广州", "20GP", "8"};
    search_->StartSearch(query);
    ASSERT_NE(search_->Pane(), nullptr);
    QCoreApplication::processEvents();  // the layouts settle
    const int shortCaption = window_->minimumSizeHint().width();

    query.Code.clear();
    for (const std::string& city : RegionTable::BuiltIn().ChildrenOf("广东省")) {
        query.Code += (query.Code.empty() ? "" : ",") + city;
        for (const std::string& county : RegionTable::BuiltIn().ChildrenOf(city))
            query.Code += "," + county;
    }
    query.KeyWords = std::string(300, 'k');
    search_->StartSearch(query);
    QCoreApplication::processEvents();
    EXPECT_GT(List().CaptionText().size(), 900);
    EXPECT_EQ(window_->minimumSizeHint().width(), shortCaption);
    EXPECT_LE(window_->width(), window_->screen()->availableGeometry().width());
}

TEST_F(SearchPaneTest, QuickSearchFillsThePaneThatKeepsItselfCurrent) {
    QuickSearchBar* bar = search_->Bar();
    bar->KeywordBox()->setEditText(u"钢材"_s);
    QTest::mouseClick(bar->SearchButton(), Qt::LeftButton);
    EXPECT_EQ(search_->Query(), (SearchQuery{"上海", "钢材", "8"}));
    EXPECT_EQ(search_->Keywords()->History().Entries(), std::vector<std::string>{"钢材"});

    ASSERT_TRUE(Eventually([&] { return PaneFilled(); }));
    EXPECT_EQ(List().CaptionText(), u"在[上海]中搜索[全部信息][钢材]"_s);
    const int total = List().RowCount();
    EXPECT_EQ(List().CountText(), u"共 %1 条匹配信息"_s.arg(total));
    EXPECT_TRUE(Logged("/vexor/client/GetSearchInfo.asp?action=GetTopDatas&Code=" +
                       UrlEncode("上海") + "&KeyWords=" + UrlEncode("钢材") + "&inType=8"));

    // Marks that reach the board's rows reach the pane's too.
    const std::string firstId = Second().Board()->CellText(0, kColInfoId);
    board_->Feed()->Marks().AppendDeletedMark(firstId);
    board_->Feed()->RefreshVisibleRows();
    ASSERT_TRUE(Eventually([&] {
        return Second().Board()->CellText(0, kColDisplay).find("该条信息已被删除") !=
               std::string::npos;
    }));

    // One third for the board, a 3-pixel divider, two thirds for the pane.
    QWidget* area = search_->Pane()->parentWidget();
    QTest::qWait(50);
    const int shared = area->height() - 3;
    EXPECT_EQ(search_->Divider()->height(), 3);
    EXPECT_NEAR(board_->Board()->height(), shared / 3, 2);
    EXPECT_NEAR(search_->Pane()->height(), shared * 2 / 3, 2);

    // Online: the pane's own timer runs; the board's switch stops and starts it.
    ASSERT_TRUE(Eventually([&] { return List().TimerActive(); }));
    board_->Feed()->SetScrolling(false);
    ASSERT_TRUE(Eventually([&] { return !List().TimerActive(); }));
    board_->Feed()->SetScrolling(true);
    ASSERT_TRUE(Eventually([&] { return List().TimerActive(); }));

    // A matching notice from another member drifts in at the top of the pane.
    const test::MemberSession guest = test::LoginSession(host_, "guest2", "guest123");
    test::PublishForm form;
    form.flag = guest.id;
    form.token = guest.token;
    form.userName = "guest2";
    form.content = "上海到宁波 钢材 20吨 急走 " + std::to_string(::getpid());
    ASSERT_EQ(test::Post(host_, test::PublishTarget(form)), "AddOK");
    const std::string top = Second().Feed().TopInfoId();
    Second().Feed().OnTimer(kNewDataTimer);
    ASSERT_TRUE(Eventually([&] { return List().RowCount() == total + 1; }));
    EXPECT_TRUE(Logged("/vexor/client/GetSearchInfo.asp?action=GetNewDatas&maxid=" + top +
                       "&Code=" + UrlEncode("上海") + "&KeyWords=" + UrlEncode("钢材") +
                       "&inType=8"));
    EXPECT_EQ(List().CountText(), u"共 %1 条匹配信息"_s.arg(total + 1));

    // The member's own new notice is offered to the pane too, which takes it when it matches.
    InfoRecord own;
    own.InfoID = "99999001";
    own.Msg_Code = "上海";
    own.Msg_Type = "0";
    own.Msg_Content = "本公司 钢材 专线 上海到武汉";
    own.Msg_Flag = window_->Session().userId > 0 ? std::to_string(window_->Session().userId) : "1";
    own.DealtFlag = own.DeletedFlag = "0";
    own.PublishTime = "2026-1-1 8:00:00";
    board_->ShowOwnNotice(own, "上海");
    ASSERT_TRUE(Eventually([&] { return List().RowCount() == total + 2; }));
    EXPECT_EQ(Second().Board()->CellText(0, kColInfoId), "99999001");
    own.InfoID = "99999002";
    own.Msg_Content = "本公司 冷藏车 上海到武汉";
    board_->ShowOwnNotice(own, "上海");
    QTest::qWait(50);
    EXPECT_EQ(List().RowCount(), total + 2);  // no 钢材 in it

    // Enter and Escape in the pane do not close it.
    QTest::keyClick(search_->Pane(), Qt::Key_Escape);
    QTest::keyClick(search_->Pane(), Qt::Key_Return);
    EXPECT_TRUE(search_->Pane()->isVisible());

    // A search that matches nothing: an empty grid, the count 0, and still polled.
    bar->KeywordBox()->setEditText(u"没有这样的货"_s);
    bar->QuickSearch();
    ASSERT_TRUE(Eventually([&] { return List().CountText() == u"共 0 条匹配信息"_s; }));
    EXPECT_EQ(List().RowCount(), 0);
    ASSERT_TRUE(Eventually([&] { return List().TimerActive(); }));

    // Closing gives the board its full height; the timer stops.
    QTest::mouseClick(search_->Pane()->CloseButton(), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_FALSE(search_->Pane()->isVisible());
    EXPECT_FALSE(search_->Divider()->isVisible());
    EXPECT_FALSE(List().TimerActive());
    EXPECT_NEAR(board_->Board()->height(), area->height(), 2);
    board_->Feed()->SetScrolling(false);
    board_->Feed()->SetScrolling(true);
    QTest::qWait(50);
    EXPECT_FALSE(List().TimerActive());  // a closed pane stays quiet

    // A new search opens it again with the board shrunk to one third.
    bar->KeywordBox()->setEditText(QString());
    bar->ProvinceBox()->setCurrentText(u"浙江省"_s);
    bar->CityBox()->setCurrentText(u"杭州"_s);
    bar->QuickSearch();
    QTest::qWait(50);
    EXPECT_TRUE(search_->Pane()->isVisible());
    EXPECT_NEAR(board_->Board()->height(), shared / 3, 2);
    ASSERT_TRUE(
        Eventually([&] { return List().CaptionText() == u"在[上海]中搜索[全部信息][杭州]"_s; }));
}

TEST_F(SearchPaneTest, BothFormsOfTheDialogFillThePane) {
    search_->MenuEntry()->trigger();
    auto* one = qobject_cast<SearchOneDialog*>(search_->OpenForm());
    ASSERT_NE(one, nullptr);
    EXPECT_FALSE(one->isModal());
    // Nothing chosen: every notice of the home place.
    one->Search();
    EXPECT_EQ(search_->Query(), (SearchQuery{"上海", "", "8"}));
    ASSERT_TRUE(Eventually([&] { return PaneFilled(); }));
    EXPECT_TRUE(Logged("/vexor/client/GetSearchInfo.asp?action=GetTopDatas&Code=" +
                       UrlEncode("上海") + "&KeyWords=&inType=8"));
    EXPECT_EQ(List().CaptionText(), u"在[上海]中搜索[全部信息][]"_s);

    // Scrolled to the end, the pane fills the rows it shows.
    ASSERT_GT(List().RowCount(), 100) << "the demo board needs more than a page in 上海";
    search_->Pane()->PageButton(3)->click();
    ASSERT_TRUE(Eventually([&] {
        for (const std::string& line : SearchRequests()) {
            if (line.find("action=GetCurDatas&Code=" + UrlEncode("上海") + "&StartNum=") !=
                std::string::npos)
                return true;
        }
        return false;
    }));
    const int last = List().RowCount() - 1;
    ASSERT_TRUE(Eventually([&] { return !Second().Board()->CellText(last, kColDisplay).empty(); }));

    search_->OpenSearchOne();
    one = qobject_cast<SearchOneDialog*>(search_->OpenForm());
    ASSERT_NE(one, nullptr);
    one->AddProvince(
        one->Provinces()->row(one->Provinces()->findItems(u"山东省"_s, Qt::MatchExactly).first()));
    one->Search();
    EXPECT_EQ(search_->Query(), (SearchQuery{"上海", "山东", "8"}));
    ASSERT_TRUE(Eventually([&] {
        return Logged("/vexor/client/GetSearchInfo.asp?action=GetTopDatas&Code=" +
                      UrlEncode("上海") + "&KeyWords=" + UrlEncode("山东") + "&inType=8");
    }));
    ASSERT_TRUE(
        Eventually([&] { return List().CaptionText() == u"在[上海]中搜索[全部信息][山东]"_s; }));

    // Search one switches to search two (modal); its second group searches toward home.
    search_->OpenSearchOne();
    one = qobject_cast<SearchOneDialog*>(search_->OpenForm());
    ASSERT_NE(one, nullptr);
    one->SwitchForm();
    auto* two = qobject_cast<SearchTwoDialog*>(search_->OpenForm());
    ASSERT_NE(two, nullptr);
    EXPECT_TRUE(two->isModal());
    two->GroupAt(1).province->setCurrentText(u"浙江省"_s);
    two->GroupAt(1).city->setCurrentText(u"宁波"_s);
    two->GroupAt(1).keyword->setEditText(u"钢材"_s);
    const std::size_t before = SearchRequests().size();
    two->Search(1);
    EXPECT_EQ(search_->Query(), (SearchQuery{"宁波", "上海,钢材", "8"}));
    ASSERT_TRUE(Eventually([&] { return SearchRequests(before).size() > 0; }));
    EXPECT_TRUE(Logged("/vexor/client/GetSearchInfo.asp?action=GetTopDatas&Code=" +
                       UrlEncode("宁波") + "&KeyWords=" + UrlEncode("上海,钢材") + "&inType=8"));
    ASSERT_TRUE(Eventually(
        [&] { return List().CaptionText() == u"在[宁波]中搜索[全部信息][上海,钢材]"_s; }));
}

}  // namespace
}  // namespace velkor
