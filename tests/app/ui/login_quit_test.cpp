// The login checks and the login request against peers that accept and never answer: the
// deadlines bound them, "取 消" and a signal end them at any moment through the one stop path,
// and while the checks run nothing but "取 消" starts anything.
#include <signal.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "app/login_flow.h"
#include "app/ui/login_dialog.h"
#include "app/ui/main_window.h"
#include "app_fixture.h"
#include "shell/quit_signals.h"
#include "support/loopback_http_server.h"
#include "support/raw_http_server.h"

namespace velkor {
namespace {

using namespace std::chrono_literals;
using testing_support::AppFixture;
using testing_support::Eventually;
using testing_support::Q;

// Answers the probe, refuses every other script, and holds the login request (and, when
// asked to, the update check's version question) until it is destroyed.
class HungLoginPeer {
  public:
    explicit HungLoginPeer(bool hangVersion = false) {
        server_.Routes().Get(std::string(script::kCheckHost),
                             [](const httplib::Request&, httplib::Response& res) {
                                 res.set_content("TestOK", "text/html");
                             });
        server_.Routes().Post(std::string(script::kLogin),
                              [this](const httplib::Request&, httplib::Response& res) {
                                  Hang(logins_);
                                  res.set_content("Error", "text/html");
                              });
        if (hangVersion) {
            server_.Routes().Get(std::string(script::kUpdateVersion),
                                 [this](const httplib::Request&, httplib::Response& res) {
                                     Hang(versionQuestions_);
                                     res.set_content("Error", "text/html");
                                 });
        }
        server_.Start();
    }
    ~HungLoginPeer() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        release_.notify_all();
    }
    std::string Host() const { return server_.Host(); }
    int Logins() {
        std::lock_guard lock(mutex_);
        return logins_;
    }
    int VersionQuestions() {
        std::lock_guard lock(mutex_);
        return versionQuestions_;
    }

  private:
    void Hang(int& count) {
        std::unique_lock lock(mutex_);
        ++count;
        release_.wait(lock, [this] { return released_; });
    }

    std::mutex mutex_;
    std::condition_variable release_;
    bool released_ = false;
    int logins_ = 0;
    int versionQuestions_ = 0;
    test::LoopbackHttpServer server_;  // stopped first: its handlers are released above
};

size_t CountProbes(const test::RawHttpServer& peer) {
    size_t n = 0;
    for (const std::string& head : peer.Requests()) {
        if (head.find(script::kCheckHost) != std::string::npos) ++n;
    }
    return n;
}

class LoginQuit : public AppFixture {
  protected:
    void Start(const std::string& host) {
        StartApp(QString::fromStdString(host));
        // The checks' "取 消" and a quit must not wait for the deadlines: long ones here.
        app_->SetDeadlines({.probe = 60s, .login = 60s});
    }

    // Runs the client's main window as the program does, in the application's event loop,
    // with a quit ending that loop; started is called when the first dialog opens. Returns
    // the milliseconds from trigger() to the end of the loop.
    qint64 RunClient(const std::function<void(LoginDialog&)>& started,
                     const std::function<bool()>& ready, const std::function<void()>& trigger,
                     int guardMs = 60000) {
        app_->SetLoopExit([this](int code) {
            terminated_ = code;
            QCoreApplication::exit(code);
        });
        window_ = std::make_unique<MainWindow>(*app_, std::vector<std::unique_ptr<WindowModule>>{});
        QObject::connect(window_.get(), &MainWindow::loginDialogOpened, window_.get(),
                         [&, this](LoginDialog* dialog) {
                             ++dialogs_;
                             // Later dialogs (after a failed login) are cancelled.
                             QTimer::singleShot(0, dialog, [&, dialog, first = dialogs_ == 1] {
                                 if (first) {
                                     started(*dialog);
                                 } else {
                                     dialog->reject();
                                 }
                             });
                         });
        QElapsedTimer sinceTrigger;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (sinceTrigger.isValid() || !ready()) return;
            sinceTrigger.start();
            trigger();
        });
        poll.start();
        // A client that does not end would hang the suite: the loop ends after a minute.
        QTimer::singleShot(guardMs, [] { QCoreApplication::exit(99); });
        EXPECT_TRUE(window_->Initialise());
        EXPECT_EQ(QApplication::exec(), 0);
        return sinceTrigger.isValid() ? sinceTrigger.elapsed() : -1;
    }

    static void LogIn(LoginDialog& d) {
        d.UserEdit()->setText(QStringLiteral("demo"));
        d.PasswordEdit()->setText(QStringLiteral("demo123"));
        QTest::mouseClick(d.LoginButton(), Qt::LeftButton);
    }

    void TearDown() override {
        window_.reset();
        AppFixture::TearDown();
    }

    std::unique_ptr<MainWindow> window_;
    int dialogs_ = 0;
};

TEST_F(LoginQuit, SignalDuringTheChecksEndsTheClientOnce) {
    test::RawHttpServer peer(test::RawHttpServer::Behaviour::NeverAnswer);
    Start(peer.Host());
    QuitSignals quitSignals([this] { app_->Quit(0); });
    qint64 ms = RunClient(
        LogIn, [&] { return CountProbes(peer) > 0; }, [] { ::raise(SIGTERM); });
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 1500);  // not after the probe rounds' pauses
    EXPECT_EQ(terminated_, 0);
    EXPECT_EQ(dialogs_, 1);
    EXPECT_TRUE(Shown().isEmpty());  // no "network failed" after the quit
    EXPECT_FALSE(window_->Session().loggedIn);
    EXPECT_FALSE(window_->isVisible());
    EXPECT_FALSE(window_->Store().IsOpen());
    EXPECT_EQ(CountProbes(peer), 1u);  // the probe in flight, nothing after it
}

TEST_F(LoginQuit, SignalDuringTheLoginRequestEndsItAtOnce) {
    HungLoginPeer peer;
    Start(peer.Host());
    QuitSignals quitSignals([this] { app_->Quit(0); });
    qint64 ms = RunClient(
        LogIn, [&] { return peer.Logins() > 0; }, [] { ::raise(SIGTERM); });
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 1500);
    EXPECT_EQ(terminated_, 0);
    EXPECT_EQ(peer.Logins(), 1);  // no attempt after the quit
    EXPECT_TRUE(Shown().isEmpty());
    EXPECT_FALSE(window_->Session().loggedIn);
    EXPECT_FALSE(window_->isVisible());
}

TEST_F(LoginQuit, AHungLoginEndsAtItsDeadlineWithTheFailureNotice) {
    HungLoginPeer peer;
    Start(peer.Host());
    app_->SetDeadlines({.probe = 60s, .login = 1s});
    // The notice ends the wait; the dialog that comes back is cancelled.
    qint64 ms = RunClient(
        LogIn, [&] { return peer.Logins() > 0; }, [] {});
    EXPECT_GE(ms, 900);
    EXPECT_LT(ms, 4000);
    EXPECT_EQ(dialogs_, 2);
    EXPECT_EQ(terminated_, 0);
    EXPECT_EQ(Shown(), QStringList{Q(login_text::kLoginFailed)});
    EXPECT_EQ(peer.Logins(), 1);
}

// A server that answers the probe and then never answers again: the version question and the
// login end at their deadlines, with the failure notice, and all the while the login dialog is
// on screen with its "取 消" and the step in its caption.
TEST_F(LoginQuit, AServerHungAfterTheProbeKeepsTheDialogUpUntilTheStartEnds) {
    HungLoginPeer peer(true);
    Start(peer.Host());
    app_->SetDeadlines({.probe = 60s, .login = 1s, .update = 1s});
    bool dialogSeen = false;
    int samples = 0;
    int uncovered = 0;
    QStringList steps;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!Shown().isEmpty()) return;  // the start has ended with its notice
        LoginDialog* up = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<LoginDialog*>(w);
            if (d != nullptr && d->isVisible() && d->CancelButton()->isVisible() &&
                d->CancelButton()->isEnabled()) {
                up = d;
            }
        }
        dialogSeen = dialogSeen || up != nullptr;
        if (!dialogSeen) return;
        ++samples;
        if (up == nullptr) {
            ++uncovered;
        } else if (steps.isEmpty() || steps.back() != up->windowTitle()) {
            steps << up->windowTitle();
        }
    });
    watch.start();
    // Each request would wait 30 s for its answer by itself: only the deadlines end the start
    // before this guard.
    RunClient(
        LogIn, [] { return true; }, [] {}, 20000);
    EXPECT_EQ(Shown(), QStringList{Q(login_text::kLoginFailed)});
    EXPECT_EQ(peer.VersionQuestions(), 1);
    EXPECT_EQ(peer.Logins(), 1);
    EXPECT_GT(samples, 0);
    EXPECT_EQ(uncovered, 0) << steps.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(steps.contains(Q(login_text::kCheckingVersion)))
        << steps.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(steps.contains(Q(login_text::kLoggingIn)))
        << steps.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(dialogs_, 2);  // the dialog came back after the notice, and was cancelled
    EXPECT_EQ(terminated_, 0);
}

class CheckingDialog : public AppFixture {
  protected:
    test::RawHttpServer peer_{test::RawHttpServer::Behaviour::NeverAnswer};
    void SetUp() override { StartApp(QString::fromStdString(peer_.Host())); }

    // The probes the peer received (the dialog's advertisement sign goes there too).
    size_t Probes() const { return CountProbes(peer_); }

    // Starts the checks in a dialog and runs during() while they hang on the probe.
    void WhileChecking(LoginDialog& dialog, const std::function<void()>& during) {
        dialog.show();
        dialog.UserEdit()->setText(QStringLiteral("demo"));
        dialog.PasswordEdit()->setText(QStringLiteral("demo123"));
        QTimer poll;
        poll.setInterval(20);
        bool done = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done || Probes() == 0) return;
            done = true;
            during();
        });
        poll.start();
        QTest::mouseClick(dialog.LoginButton(), Qt::LeftButton);
        EXPECT_TRUE(done);
    }
};

TEST_F(CheckingDialog, AHungServerGivesItsMessageWithinTheDeadline) {
    app_->SetDeadlines({.probe = 1s, .login = 60s});
    ServerSession session;
    LoginDialog dialog(*app_, session);
    QElapsedTimer took;
    took.start();
    WhileChecking(dialog, [] {});
    EXPECT_GE(took.elapsed(), 1000);
    EXPECT_LT(took.elapsed(), 4000);
    EXPECT_EQ(Shown(), QStringList{Q(login_text::kNetworkFailed)});
    EXPECT_EQ(Probes(), 1u);  // no probe after the deadline
    EXPECT_EQ(dialog.windowTitle(), Q(login_text::kIdle));
    EXPECT_TRUE(dialog.LoginButton()->isEnabled());
    EXPECT_FALSE(terminated_.has_value());
}

TEST_F(CheckingDialog, CancelEndsTheChecksAndTheRequestInFlight) {
    app_->SetDeadlines({.probe = 60s, .login = 60s});
    ServerSession session;
    LoginDialog dialog(*app_, session);
    QElapsedTimer took;
    bool cancelEnabled = false;
    WhileChecking(dialog, [&] {
        cancelEnabled = dialog.CancelButton()->isEnabled();
        took.start();
        QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(cancelEnabled);
    EXPECT_LT(took.elapsed(), 1500);
    EXPECT_EQ(terminated_, 0);  // "取 消" ends the program, now
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(Shown().isEmpty());
    EXPECT_EQ(Probes(), 1u);
}

TEST_F(CheckingDialog, WhileBusyNothingButCancelStartsAnything) {
    app_->SetDeadlines({.probe = 1s, .login = 60s});
    Settings().Write(settings::kUserInfo, settings::kAutoLogin, "0");
    ServerSession session;
    LoginDialog dialog(*app_, session);
    bool registered = false;
    dialog.SetRegisterHandler([&] { registered = true; });
    WhileChecking(dialog, [&] {
        for (QWidget* w : std::initializer_list<QWidget*>{
                 dialog.UserEdit(), dialog.PasswordEdit(), dialog.RememberBox(),
                 dialog.AutoLoginBox(), dialog.LoginButton(), dialog.GuestButton(),
                 dialog.RegisterButton()}) {
            EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
        }
        EXPECT_TRUE(dialog.CancelButton()->isEnabled());
        // Clicks, a key and queued countdown ticks start nothing.
        QTest::mouseClick(dialog.AutoLoginBox(), Qt::LeftButton);
        dialog.OnAutoLoginToggled(true);
        dialog.OnTimer();
        dialog.OnTimer();
        dialog.OnTimer();
        QTest::keyClick(&dialog, Qt::Key_Return);
        dialog.OnGuestClicked();
        dialog.OnRegisterClicked();
        EXPECT_FALSE(dialog.AutoLoginPending());
    });
    EXPECT_EQ(Shown(), QStringList{Q(login_text::kNetworkFailed)});  // one run of the checks
    EXPECT_EQ(Probes(), 1u);
    EXPECT_FALSE(registered);
    EXPECT_EQ(Settings().Read(settings::kUserInfo, settings::kAutoLogin), "0");
    // Idle again, and the countdown stays over for good in this dialog.
    EXPECT_TRUE(dialog.AutoLoginBox()->isEnabled());
    QTest::mouseClick(dialog.AutoLoginBox(), Qt::LeftButton);
    EXPECT_EQ(Settings().Read(settings::kUserInfo, settings::kAutoLogin), "1");
    EXPECT_FALSE(dialog.AutoLoginPending());
    EXPECT_EQ(dialog.windowTitle(), Q(login_text::kIdle));
}

}  // namespace
}  // namespace velkor
