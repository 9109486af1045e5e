// The main window's login loop against the reference server: refusals and their notices, a
// member's and a guest's login, the steps after login, and the remembered login across a
// restart with the same profile.
#include <sqlite3.h>

#include <QPushButton>
#include <QTest>
#include <QWebEngineView>
#include <deque>
#include <functional>

#include "account/registration.h"
#include "app/login_flow.h"
#include "app/ui/login_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/portal_panel.h"
#include "app_fixture.h"
#include "board/ui/board_module.h"
#include "net/http_client.h"
#include "platform/password_keyring.h"
#include "server/board_requests.h"
#include "shell/session_timer.h"
#include "support/test_server.h"

namespace velkor {
namespace {

using testing_support::AppFixture;
using testing_support::Q;

// A module that records its steps and keeps two session timers: a periodic one started at
// login and a one-shot.
class RecordingModule : public WindowModule {
  public:
    // calls points at the fixture's vector, which both recording modules share, so it holds one
    // order of every module's steps. The vector must outlive the module.
    RecordingModule(std::string name, std::vector<std::string>* calls)
        : name_(std::move(name)), calls_(calls) {}
    // Keeps the context so OnLogin can read the session, and registers both timers under the
    // module's name, which is how the tests find them through window->Timer("a.poll"). The
    // intervals are never waited out: the tests drive the timers by calling Tick.
    void Install(WindowContext& context) override {
        context_ = &context;
        calls_->push_back("Install " + name_);
        poll_ = context.AddTimer(QString::fromStdString(name_ + ".poll"), 30 * 1000,
                                 [this] { calls_->push_back("Poll " + name_); });
        once_ = context.AddTimer(QString::fromStdString(name_ + ".once"), 5 * 1000,
                                 [this] { calls_->push_back("Once " + name_); });
        // Single-shot, so one tick runs the callback and leaves the timer inactive, as the member
        // test checks after ticking "a.once".
        once_->SetSingleShot(true);
    }
    // The poll timer starts on every login. The one-shot starts only when the session's viewFlag
    // is 1, which the member test mirrors by comparing "a.once" with s.viewFlag == 1.
    void OnLogin() override {
        calls_->push_back("OnLogin " + name_);
        poll_->Start();
        if (context_->Session().viewFlag == 1) once_->Start();
    }
    // Only records the call. The refusal test expects "Shutdown b" before "Shutdown a", the
    // reverse of the install order.
    void Shutdown() override { calls_->push_back("Shutdown " + name_); }

  private:
    std::string name_;
    std::vector<std::string>* calls_;
    WindowContext* context_ = nullptr;
    SessionTimer* poll_ = nullptr;
    SessionTimer* once_ = nullptr;
};

using DialogAction = std::function<void(LoginDialog&)>;

// Captures the strings by value because the action runs later, from a zero-delay timer queued when
// the dialog opens, after this call has returned.
DialogAction LoginAs(QString user, QString password) {
    return [user, password](LoginDialog& d) {
        d.UserEdit()->setText(user);
        d.PasswordEdit()->setText(password);
        QTest::mouseClick(d.LoginButton(), Qt::LeftButton);
    };
}
// Presses the guest button without filling either field.
DialogAction Guest() {
    return [](LoginDialog& d) { QTest::mouseClick(d.GuestButton(), Qt::LeftButton); };
}
// Cancelling the dialog ends the login loop with no session.
DialogAction Cancel() {
    return [](LoginDialog& d) { QTest::mouseClick(d.CancelButton(), Qt::LeftButton); };
}

class MainWindowLogin : public AppFixture {
  protected:
    // One server for the whole suite, so state a test leaves on it (such as a registered account
    // or published notices) is seen by later tests. It lives in a static pointer because the suite
    // hooks are static.
    static void SetUpTestSuite() { server_ = new test::TestServer({"--seed", "demo"}); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(server_->Ok());
        // Each test gets a fresh app pointed at the shared server, and with it a fresh settings
        // profile for the Settings() reads.
        StartApp(QString::fromStdString(server_->Host()));
    }

    // A main window whose login dialogs are answered by the actions, one per opening.
    std::unique_ptr<MainWindow> OpenWindow(std::deque<DialogAction> actions) {
        // One action is consumed per dialog opening, in order. Any opening beyond the list is left
        // alone.
        actions_ = std::move(actions);
        std::vector<std::unique_ptr<WindowModule>> modules;
        // Module order is a, the board, then b. The recorded calls show only a and b, so the
        // board's place is visible only through timers and buttons.
        modules.push_back(std::make_unique<RecordingModule>("a", &calls_));
        auto board = std::make_unique<BoardModule>();
        board_ = board.get();
        modules.push_back(std::move(board));
        modules.push_back(std::make_unique<RecordingModule>("b", &calls_));
        auto window = std::make_unique<MainWindow>(*app_, std::move(modules));
        QObject::connect(window.get(), &MainWindow::loginDialogOpened, window.get(),
                         [this](LoginDialog* dialog) {
                             ++dialogs_;
                             // Snapshot taken at opening, before any action runs. The third entry
                             // is "auto" when the dialog is counting down to an automatic login,
                             // otherwise empty.
                             seenOnOpen_ = {dialog->UserEdit()->text(),
                                            dialog->PasswordEdit()->text(),
                                            dialog->AutoLoginPending() ? "auto" : ""};
                             captionOnOpen_ = dialog->windowTitle();
                             autoBoxOnOpen_ = dialog->AutoLoginBox()->isChecked();
                             // With no action left the dialog runs on its own. The restart tests
                             // depend on this so that the countdown logs in.
                             if (actions_.empty()) return;  // left to the dialog itself
                             DialogAction action = actions_.front();
                             actions_.pop_front();
                             // The zero-delay timer lets the dialog finish opening before it is
                             // filled in. With the dialog as context object, Qt drops the call if
                             // the dialog is already gone.
                             QTimer::singleShot(0, dialog, [dialog, action] { action(*dialog); });
                         });
        return window;
    }

    static test::TestServer* server_;
    BoardModule* board_ = nullptr;
    std::deque<DialogAction> actions_;
    std::vector<std::string> calls_;
    int dialogs_ = 0;
    QStringList seenOnOpen_;
    QString captionOnOpen_;
    bool autoBoxOnOpen_ = false;
};
// Out-of-class definition the static member needs.
test::TestServer* MainWindowLogin::server_ = nullptr;

// Four refused logins and a cancel. Each refusal shows exactly one notice and reopens the dialog,
// so there are five openings and four notices, in the order the logins were sent.
TEST_F(MainWindowLogin, RefusalsShowTheirNoticesAndBringTheDialogBack) {
    auto window =
        OpenWindow({LoginAs("demo", "wrong"), LoginAs("nosuchuser", "x"),
                    LoginAs("pending", "pending123"), LoginAs("nophone", "nophone123"), Cancel()});
    ASSERT_TRUE(window->Initialise());
    window->RunLoginLoop();
    EXPECT_EQ(Shown(), (QStringList{Q(login_text::kPassError), Q(login_text::kUserOrPassError),
                                    Q(login_text::kNotGoInSign), Q(login_text::kEmptyPhone)}));
    EXPECT_EQ(dialogs_, 5);
    EXPECT_FALSE(window->Session().loggedIn);
    EXPECT_EQ(terminated_, 0);  // cancelling the dialog ends the program
    // After a cancelled login the local store stays closed, and no module gets OnLogin, only
    // Install and Shutdown.
    EXPECT_FALSE(window->Store().IsOpen());
    EXPECT_EQ(calls_,
              (std::vector<std::string>{"Install a", "Install b", "Shutdown b", "Shutdown a"}));
}

TEST_F(MainWindowLogin, MemberLoginRunsTheStepsAfterLogin) {
    auto window = OpenWindow({LoginAs("demo", "demo123")});
    // Initialise alone opens no dialog. The login happens at the timer tick below.
    ASSERT_TRUE(window->Initialise());
    // The first tick of any session timer before a login opens the login loop.
    window->Timer("a.poll")->Tick();
    ASSERT_TRUE(window->Session().loggedIn);
    EXPECT_TRUE(Shown().isEmpty());
    const ServerSession& s = window->Session();
    EXPECT_FALSE(s.isGuest);
    EXPECT_EQ(s.host, server_->Host());
    // The title carries the session's city and its service number, taken from the server's reply.
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Velkor 上海集卡信息网　客服电话：021-58886600"));
    // A successful member login writes both the user name and the password to the settings.
    EXPECT_EQ(Settings().Read(settings::kUserInfo, settings::kUserName), "demo");
    EXPECT_EQ(Settings().Read(settings::kUserInfo, settings::kPassword), "demo123");
    // Modules are installed and told of the login in their order.
    EXPECT_EQ(calls_,
              (std::vector<std::string>{"Install a", "Install b", "OnLogin a", "OnLogin b"}));
    // The board's national-count timer is armed by the login as well, not only the recording
    // modules' poll timers.
    EXPECT_TRUE(window->Timer(board_timer::kNationalCount)->IsActive());
    EXPECT_TRUE(window->Timer("a.poll")->IsActive());
    EXPECT_TRUE(window->Timer("b.poll")->IsActive());
    EXPECT_EQ(window->Timer("a.once")->IsActive(), s.viewFlag == 1);
    EXPECT_TRUE(board_->ContactButton()->isEnabled());
    EXPECT_TRUE(board_->Display().showTel && board_->Display().showTel2);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);

    // After the login a tick runs its module's work, not the login loop; a one-shot stops.
    window->Timer("a.once")->Start();
    window->Timer("a.once")->Tick();
    EXPECT_EQ(dialogs_, 1);
    EXPECT_EQ(calls_.back(), "Once a");
    EXPECT_FALSE(window->Timer("a.once")->IsActive());
    // A periodic timer stays active after its tick, unlike the one-shot above.
    window->Timer("b.poll")->Tick();
    EXPECT_EQ(calls_.back(), "Poll b");
    EXPECT_TRUE(window->Timer("b.poll")->IsActive());
}

TEST_F(MainWindowLogin, GuestEntersWithoutRequestAndHiddenContacts) {
    auto window = OpenWindow({Guest()});
    ASSERT_TRUE(window->Initialise());
    // Unlike the member test, this one runs the loop directly instead of through a timer tick.
    window->RunLoginLoop();
    const ServerSession& s = window->Session();
    ASSERT_TRUE(s.loggedIn);
    EXPECT_TRUE(s.isGuest);
    // A guest gets user id 0 and the server's default city and province rather than a member's
    // own.
    EXPECT_EQ(s.userId, 0);
    EXPECT_EQ(s.city, "深圳");
    EXPECT_EQ(s.province, "广东省");
    EXPECT_EQ(board_->ContactButton()->text(), QStringLiteral("解密"));
    // The contact button is labelled but disabled for a guest, and the board hides contacts.
    EXPECT_FALSE(board_->ContactButton()->isEnabled());
    EXPECT_TRUE(board_->Display().contactHidden);
    // A guest login leaves no user name in the settings.
    EXPECT_EQ(Settings().Read(settings::kUserInfo, settings::kUserName), "");
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Velkor　www.velkor.example　客服电话：400-000-0000"));
}

TEST_F(MainWindowLogin, RememberedAutomaticLoginAcrossARestart) {
    {
        // Ticks both boxes before typing, so the settings are written with remember and auto-login
        // on.
        auto window = OpenWindow({[](LoginDialog& d) {
            QTest::mouseClick(d.RememberBox(), Qt::LeftButton);
            QTest::mouseClick(d.AutoLoginBox(), Qt::LeftButton);
            LoginAs("demo", "demo123")(d);
        }});
        ASSERT_TRUE(window->Initialise());
        window->RunLoginLoop();
        ASSERT_TRUE(window->Session().loggedIn);
        // The inner scope destroys the first window before the restart below, so the second window
        // starts alone.
        window->ExitProgram();
    }
    // The next start with the same profile: filled in, and logged in by the countdown.
    StartApp(QString::fromStdString(server_->Host()));
    // No actions: the second dialog must log in by its own countdown from the remembered values.
    auto window = OpenWindow({});
    ASSERT_TRUE(window->Initialise());
    window->RunLoginLoop();
    EXPECT_EQ(seenOnOpen_, (QStringList{"demo", "demo123", "auto"}));
    EXPECT_TRUE(window->Session().loggedIn);
    EXPECT_EQ(window->Session().userName, "demo");

    // "取消自动登录" turns only the automatic login off.
    window->CancelAutoLoginCommand();
    // Only the auto-login setting changes; the remembered password stays.
    EXPECT_EQ(Settings().Read(settings::kUserInfo, settings::kAutoLogin), "0");
    EXPECT_EQ(Settings().Read(settings::kUserInfo, settings::kPassword), "demo123");
}

TEST_F(MainWindowLogin, PortalPagesAndAdvertTextFollowTheLogin) {
    auto window = OpenWindow({LoginAs("demo", "demo123")});
    ASSERT_TRUE(window->Initialise());
    window->RunLoginLoop();
    ASSERT_TRUE(window->Session().loggedIn);
    // The server's sign asks for the advertisement text ("1#1#...@@").
    ASSERT_TRUE(
        testing_support::Eventually([&] { return window->Portal()->Shown() == AdvertArea::Text; }));
    // The advert text appears only after the server's sign is read, so the check waits for it.
    EXPECT_TRUE(window->Portal()->AdvertText().startsWith(QStringLiteral("欢迎使用Velkor")));
    const QString base =
        QStringLiteral("http://%1/vexor/").arg(QString::fromStdString(server_->Host()));
    ASSERT_NE(window->Portal()->View(0), nullptr);
    EXPECT_EQ(window->Portal()->View(0)->url().toString(QUrl::FullyEncoded),
              base + "client/myinfos/adv01.asp?city=%C9%CF%BA%A3");  // 上海 in GBK
    // The welcome page gets the member's id and the same GBK-encoded city as the advert page.
    EXPECT_EQ(window->WebPane()->url().toString(QUrl::FullyEncoded),
              base + QStringLiteral("client/welcome.asp?userid=%1&msg_code=%C9%CF%BA%A3")
                         .arg(window->Session().userId));
}

// With a desktop keyring (CTest runs this once more with one of its own), a password an older
// client left in the file is used once more and moves to the keyring, which the next start
// logs in with.
TEST_F(MainWindowLogin, AFilesRememberedPasswordMovesToTheKeyring) {
    SecretServiceKeyring keyring;
    // Skips without a Secret Service unless VELKOR_REQUIRE_KEYRING is set, in which case a missing
    // keyring fails the run.
    if (!keyring.Runs()) {
        if (qEnvironmentVariableIsSet("VELKOR_REQUIRE_KEYRING")) FAIL() << "no keyring came up";
        GTEST_SKIP() << "no Secret Service on the session bus";
    }
    // Settings as an older client left them: user name and password in the file, with NoPass and
    // AutoLogin both "1".
    Settings().Write(settings::kUserInfo, settings::kUserName, "demo");
    Settings().Write(settings::kUserInfo, settings::kPassword, "demo123");
    Settings().Write(settings::kUserInfo, settings::kNoPass, "1");
    Settings().Write(settings::kUserInfo, settings::kAutoLogin, "1");
    {
        auto window = OpenWindow({});
        ASSERT_TRUE(window->Initialise());
        window->RunLoginLoop();
        ASSERT_TRUE(window->Session().loggedIn);
        window->ExitProgram();
    }
    // After one login the password is gone from the file and found in the keyring under the user
    // name.
    EXPECT_EQ(Settings().Read(settings::kUserInfo, settings::kPassword), "");
    EXPECT_EQ(keyring.Lookup("demo"), "demo123");

    StartApp(QString::fromStdString(server_->Host()));
    // Cleared so a snapshot left from the first window cannot satisfy the check below.
    seenOnOpen_.clear();
    auto window = OpenWindow({});
    ASSERT_TRUE(window->Initialise());
    window->RunLoginLoop();
    EXPECT_EQ(seenOnOpen_, (QStringList{"demo", "demo123", "auto"}));
    EXPECT_TRUE(window->Session().loggedIn);
    // The second login took the password from the keyring; the file stays empty.
    EXPECT_EQ(Settings().Read(settings::kUserInfo, settings::kPassword), "");
}

// A refused automatic login is not sent again by itself: the dialog comes back idle, the
// box still checked and the setting as it was.
TEST_F(MainWindowLogin, RefusedAutomaticLoginComesBackIdle) {
    // A remembered wrong password with automatic login on, so the first opening counts down and
    // sends it.
    Settings().Write(settings::kUserInfo, settings::kUserName, "demo");
    Settings().Write(settings::kUserInfo, settings::kPassword, "wrong");
    Settings().Write(settings::kUserInfo, settings::kNoPass, "1");
    Settings().Write(settings::kUserInfo, settings::kAutoLogin, "1");
    QStringList firstOpen;
    // The first action only saves the opening snapshot and leaves the countdown running.
    auto window = OpenWindow({[&](LoginDialog&) { firstOpen = seenOnOpen_; },  // the countdown
                              [](LoginDialog& d) {
                                  // Left alone for longer than a countdown.
                                  QTest::qWait(3500);
                                  // Cancelled after a wait longer than a countdown. Had a second
                                  // automatic login been sent, another notice would have shown.
                                  QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
                              }});
    ASSERT_TRUE(window->Initialise());
    window->RunLoginLoop();
    EXPECT_EQ(firstOpen, (QStringList{"demo", "wrong", "auto"}));
    EXPECT_EQ(Shown(), QStringList{Q(login_text::kPassError)});  // one login sent
    EXPECT_EQ(dialogs_, 2);
    // The second opening has no pending countdown, though the box is still checked and the setting
    // is still "1".
    EXPECT_EQ(seenOnOpen_, (QStringList{"demo", "wrong", ""}));
    EXPECT_EQ(captionOnOpen_, Q(login_text::kIdle));
    EXPECT_TRUE(autoBoxOnOpen_);
    EXPECT_EQ(Settings().Read(settings::kUserInfo, settings::kAutoLogin), "1");
    EXPECT_EQ(terminated_, 0);
}

// The fields come back with what was typed, whether or not the password is remembered.
TEST_F(MainWindowLogin, FailedLoginBringsBackTheTypedValues) {
    // With NoPass at "0", the fields are still refilled from what was typed.
    Settings().Write(settings::kUserInfo, settings::kNoPass, "0");
    auto window = OpenWindow({LoginAs("demo", "wrong"), LoginAs("nosuchuser", "x"), Cancel()});
    ASSERT_TRUE(window->Initialise());
    window->RunLoginLoop();
    EXPECT_EQ(dialogs_, 3);
    // The snapshot is from the third opening, so it shows the second attempt's values.
    EXPECT_EQ(seenOnOpen_, (QStringList{"nosuchuser", "x", ""}));
    EXPECT_EQ(Shown(), (QStringList{Q(login_text::kPassError), Q(login_text::kUserOrPassError)}));
}

// The longest name and password registration accepts (20 characters each) log in through the
// dialog, and the name travels whole with a publication.
TEST_F(MainWindowLogin, TwentyCharacterAccountRegistersAndLogsIn) {
    // Twenty characters each, the most registration accepts; CheckRegistration returning no value
    // means the form passes.
    const std::string name = "abcdefghij0123456789";
    const std::string password = "Pq0123456789abcdefgh";
    RegistrationForm form;
    form.account = name;
    form.password = form.passwordAgain = password;
    form.fullName = "赵六";
    form.sex = "男";
    form.areaCode = "021";
    form.phone = "58880020";
    form.province = "上海";
    form.city = "上海市";
    form.company = "二十字货运";
    form.idCard = "11010519491231002X";
    form.address = "浦东大道 20 号";
    form.qq = "20202020";
    ASSERT_FALSE(CheckRegistration(form).has_value());
    HttpClient http;
    ASSERT_EQ(SendRegistration(http, server_->Host(), form, [](int) { return true; }).reply,
              RegistrationReply::Registered);

    auto window = OpenWindow({[&](LoginDialog& d) {
        // Typed key by key, as a member would: the fields take all 20.
        QTest::keyClicks(d.UserEdit(), QString::fromStdString(name + "x"));
        QTest::keyClicks(d.PasswordEdit(), QString::fromStdString(password + "x"));
        QTest::mouseClick(d.LoginButton(), Qt::LeftButton);
    }});
    ASSERT_TRUE(window->Initialise());
    window->RunLoginLoop();
    ASSERT_TRUE(window->Session().loggedIn) << Shown().join(QStringLiteral("|")).toStdString();
    EXPECT_EQ(window->Session().userName, name);
    EXPECT_EQ(window->Session().password, password);
    EXPECT_EQ(Settings().Read(settings::kUserInfo, settings::kUserName), name);

    test::PublishForm publish;
    publish.flag = std::to_string(window->Session().userId);
    publish.userName = name;
    publish.content = "二十字帐号：外高桥到洋山一个40HQ";
    publish.token = window->Session().sessionToken;
    // The server accepts a publication that carries the full 20-character name.
    EXPECT_EQ(test::Post(server_->Host(), test::PublishTarget(publish)), "AddOK");
}

// A database another program holds locked ends the start with its own message; the file
// and its rows stay.
TEST_F(MainWindowLogin, LockedStoreEndsTheStartAndKeepsTheFile) {
    sqlite3* other = nullptr;
    // A second connection to the app's database inserts a row, then holds an exclusive transaction
    // open.
    ASSERT_EQ(sqlite3_open(app_->DatabasePath().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "INSERT INTO S_Chat (RecvUserID, SendUserID, RTFContent) "
                           "VALUES (1, 2, 'kept'); BEGIN EXCLUSIVE;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    auto window = OpenWindow({});
    // Short busy wait so Initialise gives up after about 300 ms instead of waiting longer.
    window->Store().SetBusyWait(std::chrono::milliseconds(300));
    EXPECT_FALSE(window->Initialise());
    // A busy store shows its own message, opens no login dialog and leaves terminated_ at 0.
    EXPECT_EQ(Shown(), QStringList{QString::fromUtf8(kStoreBusyMessage)});
    EXPECT_EQ(terminated_, 0);
    EXPECT_EQ(dialogs_, 0);
    // The commit keeps the inserted row and releases the lock, so the reopen below can read it.
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(QFile::exists(app_->DatabasePath()));
    LocalStore store(app_->DatabasePath().toStdString());
    ASSERT_TRUE(store.OpenStore());
    // The row written before the lock is still there, so the failed start removed nothing.
    EXPECT_EQ(store.LoadRecentChat(1, 2).size(), 1u);
}

TEST_F(MainWindowLogin, LostStoreEndsTheProgramAndRemovesTheFile) {
    QFile broken(app_->DatabasePath());
    // Overwrites the database file with bytes that are not a database.
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a database");
    broken.close();
    auto window = OpenWindow({});
    EXPECT_FALSE(window->Initialise());
    EXPECT_EQ(Shown(), QStringList{QString::fromUtf8(kStoreLostMessage)});
    EXPECT_EQ(terminated_, 0);
    // Unlike the locked case, an unreadable store is deleted from disk.
    EXPECT_FALSE(QFile::exists(app_->DatabasePath()));
    EXPECT_EQ(dialogs_, 0);
}

}  // namespace
}  // namespace velkor
