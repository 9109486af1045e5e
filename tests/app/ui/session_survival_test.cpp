// A logged-in member in the real main window while the reference server restarts, forgets
// the session, refuses the member's password or stops for a while: chat and deals go on
// after a restart without a word to the member, a forgotten session is renewed by one silent
// login, a refused renewal is said once and answered in the login dialog, and the status bar
// shows an interrupted connection until the server answers again.
#include <sqlite3.h>

#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

#include "app/ui/app_fixture.h"
#include "app/ui/login_dialog.h"
#include "app/ui/main_window.h"
#include "board/ui/board_module.h"
#include "contacts/ui/chat_window.h"
#include "contacts/ui/contacts_module.h"
#include "net/connection_watch.h"
#include "publish/ui/publish_module.h"
#include "server/board_db.h"
#include "server/board_requests.h"
#include "shell/session_timer.h"
#include "support/test_server.h"

namespace velkor {
namespace {

using testing_support::AppFixture;
using testing_support::Eventually;
using testing_support::Q;

class SessionSurvival : public AppFixture {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Ok());
        host_ = server_.Host();
        StartApp(QString::fromStdString(host_));
        auto publish = std::make_unique<PublishModule>();
        publish_ = publish.get();
        auto contacts = std::make_unique<ContactsModule>();
        contacts_ = contacts.get();
        std::vector<std::unique_ptr<WindowModule>> modules;
        modules.push_back(std::make_unique<BoardModule>());
        modules.push_back(std::move(publish));
        modules.push_back(std::move(contacts));
        window_ = std::make_unique<MainWindow>(*app_, std::move(modules));
        QObject::connect(window_.get(), &MainWindow::loginDialogOpened, window_.get(),
                         [this](LoginDialog* d) {
                             if (d->Renewal()) ++renewalDialogs_;
                             const QString password = d->Renewal() ? renewWith_ : "demo123";
                             QTimer::singleShot(0, d, [d, password] {
                                 // No password to give: the member cancels.
                                 if (password.isEmpty()) {
                                     QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
                                     return;
                                 }
                                 d->UserEdit()->setText(QStringLiteral("demo"));
                                 d->PasswordEdit()->setText(password);
                                 QTest::mouseClick(d->LoginButton(), Qt::LeftButton);
                             });
                         });
        QSignalSpy loaded(contacts_, &ContactsModule::FriendsLoaded);
        ASSERT_TRUE(window_->Initialise());
        window_->Timer(QString::fromLatin1(contacts_timer::kIncoming))->Tick();  // the login
        ASSERT_TRUE(window_->Session().loggedIn);
        ASSERT_TRUE(Eventually([&] { return loaded.count() == 1; }));
        demoId_ = std::to_string(window_->Session().userId);
    }
    void TearDown() override {
        window_.reset();
        AppFixture::TearDown();
    }

    // member01 writes text to demo; demo's incoming poll opens the chat, whose first poll
    // shows it.
    bool ChatArrives(const std::string& text) {
        const test::MemberSession writer = test::LoginSession(host_, "member01", "member01pw");
        const std::string chat = "/vexor/client/ChatInfo.asp?action=";
        test::Get(host_, test::WithToken(chat + "AddOnLineSign&userid=" + writer.id, writer.token));
        if (test::Post(host_, test::WithToken(chat + "SendMsgInfo&RecvUserID=" + demoId_ +
                                                  "&SendUserID=" + writer.id +
                                                  "&RTFContent=" + test::Esc(text),
                                              writer.token)) != "AddOK") {
            return false;
        }
        const FriendRow* row = nullptr;
        for (const FriendRow& r : contacts_->Friends().Rows()) {
            if (r.userId == writer.id) row = &r;
        }
        if (row == nullptr) return false;
        const std::string key = row->name + "(" + row->userId + ")";
        return Eventually([&] {
            contacts_->IncomingTick();
            ChatWindow* window = contacts_->ChatFor(key);
            if (window != nullptr) window->Poll();
            return window != nullptr &&
                   window->Conversation()->toPlainText().contains(QString::fromStdString(text));
        });
    }

    // Demo marks one of its live notices dealt; true when the server stored the mark.
    bool DealGoesThrough() {
        const std::string id =
            test::DbText(server_.DbPath(), "SELECT max(id) FROM notices WHERE flag = " + demoId_ +
                                               " AND dealt = 0 AND deleted = 0");
        if (id.empty()) return false;
        QSignalSpy marks(publish_, &PublishModule::MarkSent);
        publish_->DealOwnNotice(id, false);
        return Eventually([&] { return marks.count() == 1; }) &&
               marks.at(0).at(1).toString() == QStringLiteral("SetOK") &&
               test::DbInt(server_.DbPath(), "SELECT dealt FROM notices WHERE id = " + id) == 1;
    }

    void ForgetSessions() {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(server_.DbPath().c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "DELETE FROM sessions", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    test::TestServer server_{{"--seed", "demo"}};
    std::string host_;
    std::string demoId_;
    std::unique_ptr<MainWindow> window_;
    PublishModule* publish_ = nullptr;
    ContactsModule* contacts_ = nullptr;
    QString renewWith_ = QStringLiteral("demo123");
    int renewalDialogs_ = 0;
};

TEST_F(SessionSurvival, ChatAndDealsGoOnAfterRestartsWithoutAWord) {
    const std::string token = window_->Session().sessionToken;
    ASSERT_TRUE(ChatArrives("重启前：洋山港两个20GP"));

    // A restart: the server still knows the session.
    ASSERT_EQ(server_.Stop(), 0);
    ASSERT_TRUE(server_.Restart());
    EXPECT_TRUE(ChatArrives("重启后：外高桥一个40HQ"));
    EXPECT_TRUE(DealGoesThrough());
    EXPECT_EQ(window_->SessionHttp().Renewals(), 0);
    EXPECT_EQ(window_->Session().sessionToken, token);

    // A restart that lost every session (as a server that keeps them in memory would): one
    // silent login, and the member's work goes on.
    ASSERT_EQ(server_.Stop(), 0);
    ForgetSessions();
    ASSERT_TRUE(server_.Restart());
    EXPECT_TRUE(ChatArrives("会话丢失后：嘉兴回程车"));
    EXPECT_TRUE(DealGoesThrough());
    EXPECT_EQ(window_->SessionHttp().Renewals(), 1);
    EXPECT_TRUE(Eventually([&] { return window_->Session().sessionToken != token; }));
    EXPECT_EQ(renewalDialogs_, 0);
    EXPECT_TRUE(Shown().isEmpty());
    EXPECT_EQ(window_->ConnectionText(), Q(kConnectedText));
}

TEST_F(SessionSurvival, ARefusedRenewalIsSaidOnceAndTheDialogRenewsTheSession) {
    // The password changes elsewhere and the session ends: the silent login is refused.
    const std::string token = window_->Session().sessionToken;
    ASSERT_EQ(test::Post(host_, test::WithToken("/vexor/client/Register.asp?action=ModifyRegPWD"
                                                "&thisid=" +
                                                    demoId_ + "&password=newpass9",
                                                token)),
              "ModifySuccess");
    test::Get(host_,
              test::WithToken("/vexor/client/ChatInfo.asp?action=SetOffLineSign&userid=" + demoId_,
                              token));
    renewWith_.clear();

    // Several member actions at once: one login, one notice, one dialog (cancelled here).
    window_->Timer(QString::fromLatin1(contacts_timer::kOnline))->Tick();
    contacts_->IncomingTick();
    ASSERT_TRUE(Eventually([&] { return renewalDialogs_ == 1; }));
    ASSERT_TRUE(Eventually([&] { return window_->findChildren<LoginDialog*>().isEmpty(); }));
    EXPECT_TRUE(window_->SessionHttp().Refused());
    EXPECT_EQ(Shown(), QStringList{Q(login_text::SessionLostNotice(login_text::kPassError))});
    EXPECT_EQ(window_->SessionHttp().Renewals(), 1);
    // Refused at once from now on, without a further login or word.
    EXPECT_FALSE(DealGoesThrough());
    EXPECT_EQ(window_->SessionHttp().Renewals(), 1);
    EXPECT_EQ(Shown().size(), 1);

    // "重新登录" offers the dialog again; the new password renews the session.
    renewWith_ = QStringLiteral("newpass9");
    window_->RenewSessionCommand();
    EXPECT_EQ(renewalDialogs_, 2);
    EXPECT_FALSE(window_->SessionHttp().Refused());
    EXPECT_TRUE(DealGoesThrough());
    EXPECT_TRUE(ChatArrives("新密码之后的消息"));
    EXPECT_EQ(window_->Session().password, "newpass9");
    EXPECT_EQ(Settings().Read(settings::kUserInfo, settings::kPassword), "newpass9");
    EXPECT_EQ(Shown().size(), 1);
    EXPECT_EQ(window_->SessionHttp().Renewals(), 1);
}

TEST_F(SessionSurvival, TheStatusBarShowsAnOutageUntilTheServerAnswers) {
    EXPECT_EQ(window_->ConnectionText(), Q(kConnectedText));
    ASSERT_EQ(server_.Stop(), 0);
    ASSERT_TRUE(Eventually([&] {
        contacts_->IncomingTick();
        return window_->ConnectionText().startsWith(Q(kInterruptedText));
    }));
    EXPECT_TRUE(window_->ConnectionText().contains(QStringLiteral("最后更新 ")));
    EXPECT_TRUE(window_->Session().loggedIn);

    ASSERT_TRUE(server_.Restart());
    EXPECT_TRUE(Eventually([&] {
        contacts_->IncomingTick();
        return window_->ConnectionText() == Q(kConnectedText);
    }));
    EXPECT_TRUE(Shown().isEmpty());
}

}  // namespace
}  // namespace velkor
