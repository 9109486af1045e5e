// The login dialog's keys, its remembered values and the automatic-login countdown.
#include "app/ui/login_dialog.h"

#include <QSignalSpy>
#include <QTest>

#include "app/dead_port.h"
#include "app/login_flow.h"
#include "app_fixture.h"

namespace velkor {
namespace {

using testing_support::AppFixture;
using testing_support::Q;

class LoginDialogTest : public AppFixture {
  protected:
    // Nothing answers on this port: every probe fails at once.
    void SetUp() override { StartApp(QString::fromStdString(dead_.Host())); }
    testing_support::DeadPort dead_;
};

TEST_F(LoginDialogTest, EscKeepsTheDialogAndEnterStartsTheLogin) {
    ServerSession session;
    LoginDialog dialog(*app_, session);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);

    // Enter with no user name: the login starts, stops at the empty field, focus there, and
    // the caption is idle again, since nothing runs.
    QSignalSpy captions(&dialog, &QWidget::windowTitleChanged);
    QTest::keyClick(dialog.PasswordEdit(), Qt::Key_Return);
    ASSERT_EQ(captions.size(), 2);
    EXPECT_EQ(captions.at(0).at(0).toString(), Q(login_text::kChecking));
    EXPECT_EQ(dialog.windowTitle(), Q(login_text::kIdle));
    EXPECT_EQ(dialog.focusWidget(), dialog.UserEdit());
    EXPECT_TRUE(dialog.LoginButton()->isEnabled());

    // Enter on the focused "取 消" button still means "登 录"; now the password is missing.
    dialog.UserEdit()->setText(QStringLiteral("demo"));
    dialog.CancelButton()->setFocus();
    QTest::keyClick(dialog.CancelButton(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.focusWidget(), dialog.PasswordEdit());
    EXPECT_EQ(dialog.windowTitle(), Q(login_text::kIdle));
    EXPECT_TRUE(Shown().isEmpty());
    EXPECT_EQ(session.userName, "");
}

TEST_F(LoginDialogTest, UnreachableHostsGiveThreeProbeRoundsWhileTheDialogLives) {
    ServerSession session;
    LoginDialog dialog(*app_, session);
    dialog.show();
    dialog.UserEdit()->setText(QStringLiteral("demo"));
    dialog.PasswordEdit()->setText(QStringLiteral("demo123"));
    QSignalSpy captions(&dialog, &QWidget::windowTitleChanged);
    QTest::keyClick(dialog.UserEdit(), Qt::Key_Enter);

    // The captions arrived while the checks ran: the dialog kept serving its events.
    QStringList seen;
    for (const auto& args : captions) seen << args.at(0).toString();
    EXPECT_EQ(seen, (QStringList{Q(login_text::kChecking), Q(login_text::kProbing),
                                 Q(login_text::kProbeFailed), Q(login_text::kProbing),
                                 Q(login_text::kProbeFailed), Q(login_text::kProbing),
                                 Q(login_text::kIdle)}));
    EXPECT_EQ(Shown(), QStringList{Q(login_text::kNetworkFailed)});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.LoginButton()->isEnabled());
    EXPECT_TRUE(dialog.CancelButton()->isEnabled());
    EXPECT_EQ(session.userName, "demo");
    EXPECT_FALSE(terminated_.has_value());
}

TEST_F(LoginDialogTest, AutomaticLoginStartsOnTheThirdTickUnlessUnchecked) {
    Settings().Write(settings::kUserInfo, settings::kAutoLogin, "1");
    {
        ServerSession session;
        LoginDialog dialog(*app_, session);
        EXPECT_TRUE(dialog.AutoLoginBox()->isChecked());
        EXPECT_TRUE(dialog.AutoLoginPending());
        EXPECT_EQ(dialog.windowTitle(), Q(login_text::kAutoPending));
        // The timer drives the ticks.
        ASSERT_TRUE(testing_support::Eventually([&] { return dialog.Ticks() == 1; }, 3000));

        dialog.OnTimer();
        EXPECT_TRUE(dialog.AutoLoginPending());
        EXPECT_EQ(dialog.windowTitle(), Q(login_text::kAutoPending));
        dialog.OnTimer();  // the third tick: the login starts (and stops at the empty name)
        EXPECT_FALSE(dialog.AutoLoginPending());
        EXPECT_EQ(dialog.windowTitle(), Q(login_text::kIdle));
    }
    {
        ServerSession session;
        LoginDialog dialog(*app_, session);
        dialog.show();
        dialog.OnTimer();
        QTest::mouseClick(dialog.AutoLoginBox(), Qt::LeftButton);
        EXPECT_FALSE(dialog.AutoLoginPending());
        EXPECT_EQ(dialog.windowTitle(), Q(login_text::kIdle));
        EXPECT_EQ(Settings().Read(settings::kUserInfo, settings::kAutoLogin), "0");

        QTest::mouseClick(dialog.AutoLoginBox(), Qt::LeftButton);  // on again: count anew
        EXPECT_TRUE(dialog.AutoLoginPending());
        EXPECT_EQ(dialog.Ticks(), 0);
        EXPECT_EQ(Settings().Read(settings::kUserInfo, settings::kAutoLogin), "1");
    }
}

TEST_F(LoginDialogTest, RememberedValuesFollowTheirKeys) {
    Settings().Write(settings::kUserInfo, settings::kUserName, "demo");
    Settings().Write(settings::kUserInfo, settings::kPassword, "demo123");
    struct Case {
        const char* noPass;
        const char* autoLogin;
        bool filled;
        bool autoOn;
    } cases[] = {
        {"1", "0", true, false},
        {"0", "", false, false},      // the password is stored, but not offered
        {"yes", "yes", false, true},  // only "1" remembers; anything but "" and "0" auto-logs
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.noPass);
        Settings().Write(settings::kUserInfo, settings::kNoPass, c.noPass);
        Settings().Write(settings::kUserInfo, settings::kAutoLogin, c.autoLogin);
        ServerSession session;
        LoginDialog dialog(*app_, session);
        EXPECT_EQ(dialog.RememberBox()->isChecked(), c.filled);
        EXPECT_EQ(dialog.UserEdit()->text(), c.filled ? "demo" : "");
        EXPECT_EQ(dialog.PasswordEdit()->text(), c.filled ? "demo123" : "");
        EXPECT_EQ(dialog.AutoLoginPending(), c.autoOn);
    }
    ServerSession session;
    LoginDialog dialog(*app_, session);
    dialog.show();
    QTest::mouseClick(dialog.RememberBox(), Qt::LeftButton);
    EXPECT_EQ(Settings().Read(settings::kUserInfo, settings::kNoPass),
              dialog.RememberBox()->isChecked() ? "1" : "0");
    EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(dialog.parentWidget(), nullptr);  // its own task-bar entry
}

}  // namespace
}  // namespace velkor
