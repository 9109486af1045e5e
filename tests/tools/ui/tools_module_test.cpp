// The tools module in the logged-in main window against the reference server: the menus and
// what their entries open, the web pane and its counter, the browse window, and the entries
// kept for members.
#include "tools/ui/tools_module.h"

#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include "app/ui/app_fixture.h"
#include "app/ui/login_dialog.h"
#include "app/ui/main_window.h"
#include "model/settings_store.h"
#include "shell/session_timer.h"
#include "support/test_server.h"
#include "tools/ui/browse_window.h"

namespace velkor {
namespace {

using testing_support::AppFixture;
using testing_support::Eventually;

// Collects the text of each non-separator action in menu order, so the counts in the tests leave
// separators out. An entry holding a submenu counts as one caption, since only the menu's direct
// actions are read.
QStringList Captions(const QMenu* menu) {
    QStringList captions;
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator()) captions << a->text();
    }
    return captions;
}

// Returns the first action whose text matches exactly, separators included, or nullptr. The tests
// call trigger() or menu() on the result straight away.
QAction* Find(const QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (a->text() == text) return a;
    }
    return nullptr;
}

// Starts the app against the seeded reference server and builds a main window holding only a
// ToolsModule. Its URL opener, program starter and about box are replaced by recorders, so each
// test inspects opened_, started_ and about_ instead of a browser, a process or a dialog.
class ToolsInWindow : public AppFixture {
  protected:
    // Must be called first in each test: guest picks between clicking the guest button and logging
    // in as demo/demo123. The dialog is answered from inside RunLoginLoop, so the handler is
    // connected before Initialise, and each click is queued with a zero-delay timer owned by the
    // dialog.
    void Open(bool guest) {
        // In a void helper a failed ASSERT returns from Open only; gtest still records the failure
        // for the test.
        ASSERT_TRUE(server_.Ok());
        host_ = server_.Host();
        StartApp(QString::fromStdString(host_));
        auto tools = std::make_unique<ToolsModule>();
        // Kept before ownership passes into the window through modules, so tests can reach the
        // module afterwards.
        tools_ = tools.get();
        tools_->SetUrlOpener([this](const QString& url) { opened_ << url; });
        tools_->SetProgramStarter(
            [this](const std::vector<std::string>& command) { started_.push_back(command); });
        tools_->SetAboutShower(
            [this](const QString& title, const QString& text) { about_ << title << text; });
        std::vector<std::unique_ptr<WindowModule>> modules;
        modules.push_back(std::move(tools));
        window_ = std::make_unique<MainWindow>(*app_, std::move(modules));
        QObject::connect(window_.get(), &MainWindow::loginDialogOpened, window_.get(),
                         [guest](LoginDialog* d) {
                             QTimer::singleShot(0, d, [d, guest] {
                                 if (guest) {
                                     QTest::mouseClick(d->GuestButton(), Qt::LeftButton);
                                     return;
                                 }
                                 d->UserEdit()->setText(QStringLiteral("demo"));
                                 d->PasswordEdit()->setText(QStringLiteral("demo123"));
                                 QTest::mouseClick(d->LoginButton(), Qt::LeftButton);
                             });
                         });
        ASSERT_TRUE(window_->Initialise());
        window_->RunLoginLoop();
        ASSERT_TRUE(window_->Session().loggedIn);
    }
    // The window goes before the app fixture's own teardown, because it was built on *app_.
    void TearDown() override {
        window_.reset();
        AppFixture::TearDown();
    }
    QMenu* Menu(MenuId id) { return window_->Menu(id); }

    // Seeded with the demo data that the credentials typed in Open log in with.
    test::TestServer server_{{"--seed", "demo"}};
    std::string host_;
    std::unique_ptr<MainWindow> window_;
    ToolsModule* tools_ = nullptr;
    QStringList opened_, about_;
    std::vector<std::vector<std::string>> started_;
};

TEST_F(ToolsInWindow, MenusOpenTheirPagesAndPrograms) {
    Open(false);
    QMenu* tools = Menu(MenuId::Tools);
    // Fifteen captions, separators not counted.
    EXPECT_EQ(Captions(tools).size(), 15);
    EXPECT_TRUE(tools->menuAction()->isVisible());

    Find(tools, QStringLiteral("交通地图"))->trigger();
    // Triggering this entry leaves opened_ empty, so it does not go through the URL opener.
    EXPECT_TRUE(opened_.isEmpty());
    Find(tools, QStringLiteral("快递单查询"))->trigger();
    Find(tools, QStringLiteral("天气预报"))->trigger();
    ASSERT_EQ(opened_.size(), 2);
    // The first URL is built on the login server's host. The second is checked only for an http
    // scheme, leaving its host open.
    EXPECT_EQ(opened_[0],
              QString::fromStdString("http://" + host_ + "/vexor/client/tools/kuaidi.htm"));
    EXPECT_TRUE(opened_[1].startsWith(QStringLiteral("http")));
    Find(tools, QStringLiteral("系统计算器"))->trigger();
    // Exactly one command reaches the starter, whatever the lookup on this machine finds.
    ASSERT_EQ(started_.size(), 1u);  // whatever the machine has installed, maybe nothing

    // Seven terminals with their entries, then the navigation page.
    QStringList terminals = Captions(Menu(MenuId::Terminals));
    ASSERT_EQ(terminals.size(), 8);
    EXPECT_EQ(terminals.front(), QStringLiteral("盛东洋山码头"));
    EXPECT_EQ(terminals.back(), QStringLiteral("上海港区导航"));
    // menu() is non-null only for an entry that carries a submenu.
    QMenu* wusong = Find(Menu(MenuId::Terminals), QStringLiteral("上海吴淞码头"))->menu();
    ASSERT_NE(wusong, nullptr);
    EXPECT_EQ(Captions(wusong).size(), 6);
    // Cleared so the next size check counts only the fee entry's URL.
    opened_.clear();
    Find(wusong, QStringLiteral("外贸费用"))->trigger();
    EXPECT_EQ(opened_.size(), 1);

    Find(Menu(MenuId::Admin), QStringLiteral("版本信息"))->trigger();
    // The about box gets the title and then the text, appended to about_ in that order.
    EXPECT_EQ(about_, (QStringList{QStringLiteral("关于"), QStringLiteral("版本：V1.5")}));

    // The portal entries sit above "退出程序", which stays last.
    QStringList system = Captions(Menu(MenuId::System));
    EXPECT_EQ(system.back(), QStringLiteral("退出程序"));
    for (const char* entry : {"本网主站", "地区分站", "用户资料", "欢迎页面", "服务条款"})
        EXPECT_TRUE(system.contains(QString::fromUtf8(entry))) << entry;
    // "取消自动登录" only turns automatic login off; the remembered account stays.
    Settings().Write(settings::kUserInfo, settings::kAutoLogin, "1");
    Find(Menu(MenuId::System), QStringLiteral("取消自动登录"))->trigger();
    EXPECT_EQ(Settings().Read(settings::kUserInfo, settings::kAutoLogin), "0");
    // Name and password still match what Open typed at login.
    EXPECT_EQ(Settings().Read(settings::kUserInfo, settings::kUserName), "demo");
    EXPECT_EQ(Settings().Read(settings::kUserInfo, settings::kPassword), "demo123");

    opened_.clear();
    Find(Menu(MenuId::System), QStringLiteral("地区分站"))->trigger();
    Find(Menu(MenuId::System), QStringLiteral("服务条款"))->trigger();
    // Two triggers give two URLs in trigger order; the city parameter already arrives
    // percent-escaped.
    EXPECT_EQ(
        opened_,
        (QStringList{QString::fromStdString("http://" + host_ + "/uindex.asp?city=%C9%CF%BA%A3"),
                     QString::fromStdString("http://" + host_ + "/vexor/client/terms.htm")}));
}

TEST_F(ToolsInWindow, WebPaneCountsEachOpeningAndGivesTheBoardBack) {
    Open(false);
    // Later counts are compared as deltas from this value, so whatever earlier openings stored
    // does not matter.
    const int before = Settings().ReadNumber(settings::kSetting, settings::kWelNum, 0);
    tools_->PaneButton(PanePage::Lines)->trigger();
    tools_->PaneButton(PanePage::Lines)->trigger();
    // Each opening counts, even when the same page is opened again while already shown.
    EXPECT_EQ(Settings().ReadNumber(settings::kSetting, settings::kWelNum, 0), before + 2);
    ASSERT_TRUE(window_->WebPaneShown());
    const QString lines = window_->WebPane()->url().toString();
    EXPECT_TRUE(lines.contains(QStringLiteral("/vexor/wlzx/index.asp?userid=")))
        << lines.toStdString();

    Find(Menu(MenuId::System), QStringLiteral("欢迎页面"))->trigger();
    // The welcome entry goes through the same pane and the same counter.
    EXPECT_EQ(Settings().ReadNumber(settings::kSetting, settings::kWelNum, 0), before + 3);
    EXPECT_TRUE(window_->WebPane()->url().toString().contains(QStringLiteral("welcome.asp")));

    tools_->BoardButton()->trigger();
    EXPECT_FALSE(window_->WebPaneShown());
    // Going back to the board hides the pane without counting.
    EXPECT_EQ(Settings().ReadNumber(settings::kSetting, settings::kWelNum, 0), before + 3);
}

TEST_F(ToolsInWindow, BrowseWindowKindsAndTheAnnouncementTimer) {
    Open(false);
    Find(Menu(MenuId::System), QStringLiteral("用户资料"))->trigger();
    // Returns the most recently opened browse window, or nullptr if none was opened.
    BrowseWindow* own = tools_->LastBrowseWindow();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->windowTitle(), QStringLiteral("查看会员资料"));
    EXPECT_EQ(own->parent(), nullptr);  // a window of its own
    // Here userid is the numeric session id. Compare the SMS URL below, where userid is the login
    // name.
    EXPECT_EQ(own->View()->url().toString(),
              QString::fromStdString("http://" + host_ + "/vexor/manager/showmeminfo.asp?userid=" +
                                     std::to_string(window_->Session().userId)));

    // The announcement window opens once, on the timer's first tick.
    SessionTimer* timer = tools_->BrowseNewsTimer();
    timer->Start();
    // Driven by hand, so the test never waits on real time.
    timer->Tick();
    EXPECT_FALSE(timer->IsActive());
    BrowseWindow* news = tools_->LastBrowseWindow();
    // Differing from own shows that a second window was made rather than the first one reused.
    ASSERT_NE(news, own);
    EXPECT_EQ(news->windowTitle(), QStringLiteral("网站公告"));
    EXPECT_EQ(news->size(), QSize(570, 480));
    EXPECT_TRUE(news->View()->url().toString().contains(QStringLiteral("news.asp?city=")));

    // SMS for a notice: host, login name, text and telephone escaped.
    tools_->SendSms("洋山 提箱", "13900001111");
    ASSERT_FALSE(opened_.isEmpty());
    // The parameters come in the order userid, content, mobile. The text is percent-escaped with
    // its space as '+', and the number is passed as given.
    EXPECT_EQ(opened_.back(), QString::fromStdString("http://" + host_ +
                                                     "/vexor/client/smssend2.asp?userid=demo"
                                                     "&content=%D1%F3%C9%BD+%CC%E1%CF%E4"
                                                     "&mobile=13900001111"));
}

// With a guest session none of the member entries reach the URL opener or make a browse window,
// and SendSms opens nothing.
TEST_F(ToolsInWindow, MemberEntriesDoNothingForAGuest) {
    Open(true);
    ASSERT_TRUE(window_->Session().isGuest);
    Find(Menu(MenuId::System), QStringLiteral("地区分站"))->trigger();
    Find(Menu(MenuId::System), QStringLiteral("用户资料"))->trigger();
    tools_->SendSms("text", "139");
    EXPECT_TRUE(opened_.isEmpty());
    EXPECT_EQ(tools_->LastBrowseWindow(), nullptr);
}

}  // namespace
}  // namespace velkor
