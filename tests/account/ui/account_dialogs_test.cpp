// The account dialogs as the member uses them: the registration form against the reference
// server, its refusals, and the password change from the System menu of a logged-in window,
// with the next login taking the new password.
#include <QApplication>
#include <QTest>
#include <QTimer>

#include "account/ui/account_module.h"
#include "account/ui/password_dialog.h"
#include "account/ui/registration_dialog.h"
#include "app/login_flow.h"
#include "app/scripted_transport.h"
#include "app/ui/app_fixture.h"
#include "app/ui/login_dialog.h"
#include "app/ui/main_window.h"
#include "model/settings_store.h"
#include "net/http_client.h"
#include "shell/notifier.h"
#include "support/test_server.h"

namespace velkor {
namespace {

using testing_support::AppFixture;
using testing_support::Q;
using testing_support::ScriptedTransport;

// Fills every field with valid values except the account and phone, which each test chooses; the
// two password entries differ only in letter case, and the tests expect the dialog to accept that
// pair.
void Fill(RegistrationDialog& d, const QString& account, const QString& phone) {
    d.Edit(RegField::Account)->setText(account);
    d.Edit(RegField::Password)->setText(QStringLiteral("Cargo2024"));
    d.Edit(RegField::PasswordAgain)->setText(QStringLiteral("cargo2024"));
    d.Edit(RegField::FullName)->setText(QStringLiteral("赵六"));
    // Index 2 is the last of the three user types that the first test counts.
    d.UserTypeBox()->setCurrentIndex(2);
    d.Edit(RegField::AreaCode)->setText(QStringLiteral("0574"));
    d.Edit(RegField::Phone)->setText(phone);
    // The order matters: the city list is filled from the province and the county list from the
    // city, so the later setCurrentText calls find their items.
    d.ProvinceBox()->setCurrentText(QStringLiteral("浙江省"));
    d.CityBox()->setCurrentText(QStringLiteral("宁波"));
    d.CountyBox()->setCurrentText(QStringLiteral("北仑区"));
    d.Edit(RegField::Company)->setText(QStringLiteral("宁波赵六集卡"));
    d.Edit(RegField::IdCard)->setText(QStringLiteral("440524188001010014"));
    d.Edit(RegField::Address)->setText(QStringLiteral("北仑港大道 1 号"));
    d.Edit(RegField::Qq)->setText(QStringLiteral("10001"));
}

// Shared by the tests that drive a dialog alone; the notifier is set non-interactive in SetUp and
// its notices are read back through LastNotice.
class RegistrationScreen : public ::testing::Test {
  protected:
    void SetUp() override { notices_.SetInteractive(false); }
    Notifier notices_;
};

TEST_F(RegistrationScreen, FormShowsItsHintsAndPickerStarts) {
    ScriptedTransport transport;
    // The host callback supplies the host for the terms link, so the URL checked below is built
    // from "h:1".
    RegistrationDialog d(
        transport, [] { return std::string("h:1"); }, notices_);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("用户注册"));
    EXPECT_EQ(d.Hint(RegField::Account), QStringLiteral("第一字符请使用字母,4-20个字符。"));
    EXPECT_EQ(d.Hint(RegField::Phone), QStringLiteral("请正确填写区号及电话。"));
    EXPECT_EQ(d.Hint(RegField::Province), QStringLiteral("请选择你的业务开展地区。"));
    EXPECT_EQ(d.Hint(RegField::Qq), QStringLiteral("请输入你的QQ帐号(选填)"));
    EXPECT_EQ(d.Hint(RegField::Email), QStringLiteral("请填写电子邮件地址,如没有可不填写。"));
    // Before any choice, each picker shows its placeholder entry.
    EXPECT_EQ(d.ProvinceBox()->currentText(), QStringLiteral("省份"));
    EXPECT_EQ(d.CityBox()->currentText(), QStringLiteral("城市"));
    EXPECT_EQ(d.CountyBox()->currentText(), QStringLiteral("县区"));
    EXPECT_EQ(d.UserTypeBox()->count(), 3);

    // The cascade: a province fills the cities, a city its counties.
    d.ProvinceBox()->setCurrentText(QStringLiteral("浙江省"));
    EXPECT_GE(d.CityBox()->findText(QStringLiteral("宁波")), 0);
    d.CityBox()->setCurrentText(QStringLiteral("宁波"));
    EXPECT_GE(d.CountyBox()->findText(QStringLiteral("北仑区")), 0);

    // The links open the terms page of the current host and the net-phone download.
    QStringList opened;
    d.SetLinkOpener([&](const QString& url) { opened << url; });
    // Emitting linkActivated stands in for a click; the "#" argument does not become the URL,
    // which is built from the host callback.
    emit d.TermsLink()->linkActivated(QStringLiteral("#"));
    emit d.NetPhoneLink()->linkActivated(QStringLiteral("#"));
    ASSERT_EQ(opened.size(), 2);
    // Only the terms URL is pinned here; the second entry just shows that the net-phone link goes
    // through the same opener.
    EXPECT_EQ(opened[0], QStringLiteral("http://h:1/vexor/client/terms.htm"));
}

TEST_F(RegistrationScreen, RefusalEmptiesOnlyItsFieldAndSendsNothing) {
    ScriptedTransport transport;
    RegistrationDialog d(
        transport, [] { return std::string("h:1"); }, notices_);
    d.show();
    Fill(d, QStringLiteral("nbtruck"), QStringLiteral("86001234"));
    // Fill leaves a valid form, so replacing only the ID number makes its check character the one
    // failing rule.
    d.Edit(RegField::IdCard)->setText(QStringLiteral("11010519491231002x"));
    d.OnSubmit();
    EXPECT_EQ(notices_.LastNotice(), Q(registration_text::kIdCheckChar));
    // Only the refused field is cleared; the company check shows that the rest of the form
    // survives.
    EXPECT_TRUE(d.Edit(RegField::IdCard)->text().isEmpty());
    EXPECT_EQ(d.Edit(RegField::Company)->text(), QStringLiteral("宁波赵六集卡"));
    EXPECT_TRUE(transport.sent.empty());

    // The province is only pointed at, never reset.
    d.ProvinceBox()->setCurrentIndex(0);
    d.Edit(RegField::IdCard)->setText(QStringLiteral("440524188001010014"));
    d.OnSubmit();
    EXPECT_EQ(notices_.LastNotice(), Q(registration_text::kProvince));
    EXPECT_TRUE(transport.sent.empty());
}

TEST_F(RegistrationScreen, TransportFailureKeepsTheDialogOpen) {
    ScriptedTransport transport;  // every request: "Error"
    RegistrationDialog d(
        transport, [] { return std::string("h:1"); }, notices_);
    d.show();
    Fill(d, QStringLiteral("nbtruck"), QStringLiteral("86001234"));
    d.OnSubmit();
    // With every reply an error, the submit sends four requests before it gives up with the
    // network notice.
    EXPECT_EQ(transport.sent.size(), 4u);
    EXPECT_EQ(notices_.LastNotice(), Q(registration_text::kNetworkFailed));
    EXPECT_TRUE(d.isVisible());
    // result() keeps its initial 0 and the widget stays enabled, so the member can submit again.
    EXPECT_EQ(d.result(), 0);
    EXPECT_TRUE(d.isEnabled());
}

TEST_F(RegistrationScreen, NewMemberRegistersAgainstTheServerAndLogsIn) {
    // A real server seeded with the demo data; this test goes over HttpClient instead of the
    // scripted transport.
    test::TestServer server({"--seed", "demo"});
    ASSERT_TRUE(server.Ok());
    HttpClient http;
    RegistrationDialog d(
        http, [&] { return server.Host(); }, notices_);
    d.show();
    Fill(d, QStringLiteral("nbtruck"), QStringLiteral("86001234"));
    // Form() reports the county reached through the cascade in Fill.
    EXPECT_EQ(d.Form().county, "北仑区");
    d.OnSubmit();
    EXPECT_EQ(notices_.LastNotice(), Q(registration_text::kRegistered));
    // On success the dialog accepts itself after the registered notice.
    EXPECT_EQ(d.result(), QDialog::Accepted);

    ServerSession session;
    // The password was typed as "Cargo2024"; a login with "CARGO2024" succeeding shows that the
    // server accepts this difference in case.
    session.SetCredentials("nbtruck", "CARGO2024");
    StoppableSleeper sleeper;
    LoginResult login = Login(http, server.Host(), session, sleeper);
    ASSERT_TRUE(login.ok) << login.message;
    // The stored phone joins area code and number with a hyphen: "0574" and "86001234" give
    // "0574-86001234".
    EXPECT_EQ(session.phone, "0574-86001234");

    // The same account a second time: told so, and the dialog stays.
    RegistrationDialog again(
        http, [&] { return server.Host(); }, notices_);
    again.show();
    // The account name repeats the one registered above, so the server refuses it as taken even
    // though the phone differs.
    Fill(again, QStringLiteral("nbtruck"), QStringLiteral("86009999"));
    again.OnSubmit();
    EXPECT_EQ(notices_.LastNotice(), Q(registration_text::kAccountTaken));
    EXPECT_TRUE(again.isVisible());
}

TEST_F(RegistrationScreen, PasswordRefusedByTheServerChangesNothing) {
    ScriptedTransport transport;
    // Every request gets "ModifyError", the refusal word for a password change.
    transport.answer = [](const auto&) { return std::string("ModifyError"); };
    ServerSession session;
    session.SetCredentials("demo", "demo123");
    // userId is set as a logged-in session would have it.
    session.userId = 5;
    PasswordDialog d(session, transport, "h:1", notices_);
    d.show();
    // The user field is prefilled from the session's account name.
    EXPECT_EQ(d.UserEdit()->text(), QStringLiteral("demo"));
    d.Edit(PasswordField::Old)->setText(QStringLiteral("demo123"));
    d.Edit(PasswordField::New)->setText(QStringLiteral("fresh123"));
    d.Edit(PasswordField::NewAgain)->setText(QStringLiteral("fresh123"));
    d.OnConfirm();
    // One request and no retry: the refusal word is final.
    EXPECT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(notices_.LastNotice(), Q(password_text::kRefused));
    // The refused password is not reported as the new one.
    EXPECT_TRUE(d.NewPassword().empty());
    EXPECT_TRUE(d.isVisible());
}

// The password change in the logged-in window.
class PasswordChangeInWindow : public AppFixture {
  protected:
    void SetUp() override {
        // server_ is started by its member initializer before SetUp runs; a failed start stops the
        // test here.
        ASSERT_TRUE(server_.Ok());
        StartApp(QString::fromStdString(server_.Host()));
        // The window takes ownership of the module; account_ keeps a raw pointer that stays valid
        // only while window_ lives.
        auto account = std::make_unique<AccountModule>();
        account_ = account.get();
        std::vector<std::unique_ptr<WindowModule>> modules;
        modules.push_back(std::move(account));
        window_ = std::make_unique<MainWindow>(*app_, std::move(modules));
        // Each login dialog the window opens is answered automatically; the zero-delay timer has
        // the dialog as its context, so it runs once the dialog's event loop is going and is
        // dropped if the dialog is destroyed first.
        QObject::connect(window_.get(), &MainWindow::loginDialogOpened, window_.get(),
                         [this](LoginDialog* d) {
                             QTimer::singleShot(0, d, [this, d] {
                                 d->UserEdit()->setText(QStringLiteral("demo"));
                                 // loginPassword_ is read when the timer fires, not when the hook
                                 // is connected.
                                 d->PasswordEdit()->setText(loginPassword_);
                                 QTest::mouseClick(d->LoginButton(), Qt::LeftButton);
                             });
                         });
    }
    void TearDown() override {
        // The window is destroyed before the base teardown because it was built on the fixture's
        // *app_.
        window_.reset();
        AppFixture::TearDown();
    }

    // Runs "修改密码" and answers the dialog with these passwords.
    void ChangePassword(const QString& oldPw, const QString& newPw) {
        // The timer is queued before the menu item is triggered, so it fires while the modal
        // password dialog is up and finds it as the active modal widget.
        QTimer::singleShot(0, [oldPw, newPw] {
            auto* d = qobject_cast<PasswordDialog*>(QApplication::activeModalWidget());
            // An ASSERT inside the lambda leaves only the lambda: a missing dialog fails the test
            // without stopping it.
            ASSERT_NE(d, nullptr);
            d->Edit(PasswordField::Old)->setText(oldPw);
            d->Edit(PasswordField::New)->setText(newPw);
            // The repeat is the upper-case form of the new password; the dialog accepts repeats
            // that differ only in case.
            d->Edit(PasswordField::NewAgain)->setText(newPw.toUpper());
            d->OnConfirm();
            // A refusal leaves the dialog up: close it.
            if (d->isVisible()) d->reject();
        });
        account_->ChangePasswordItem()->trigger();
    }

    test::TestServer server_{{"--seed", "demo"}};
    std::unique_ptr<MainWindow> window_;
    AccountModule* account_ = nullptr;
    // Read by the login hook on every login the window runs.
    QString loginPassword_ = QStringLiteral("demo123");
};

TEST_F(PasswordChangeInWindow, NewPasswordHoldsForTheSessionAndTheNextLogin) {
    ASSERT_TRUE(window_->Initialise());
    // The hooked dialog logs in as "demo" with loginPassword_.
    window_->RunLoginLoop();
    ASSERT_TRUE(window_->Session().loggedIn);

    // The old password is given in upper case and still accepted; the new one is stored exactly as
    // typed, as the next two checks show.
    ChangePassword(QStringLiteral("DEMO123"), QStringLiteral("route99"));
    EXPECT_EQ(app_->Notices().LastNotice(), Q(password_text::kChanged));
    EXPECT_EQ(window_->Session().password, "route99");
    EXPECT_EQ(Settings().Read(settings::kUserInfo, settings::kPassword), "route99");

    // A second change in the same session takes the new password as the old one.
    ChangePassword(QStringLiteral("demo123"), QStringLiteral("other77"));
    EXPECT_EQ(app_->Notices().LastNotice(), Q(password_text::kOldWrong));
    // The upper-case form of the current password passes as the old one.
    ChangePassword(QStringLiteral("ROUTE99"), QStringLiteral("harbour8"));
    EXPECT_EQ(app_->Notices().LastNotice(), Q(password_text::kChanged));
    EXPECT_EQ(window_->Session().password, "harbour8");

    // The server has it too: the next login uses what the settings remember.
    ServerSession next;
    // The login uses whatever password the settings hold after the last change, so its success
    // shows that the server and the settings agree.
    next.SetCredentials("demo", Settings().Read(settings::kUserInfo, settings::kPassword));
    StoppableSleeper sleeper;
    EXPECT_TRUE(Login(app_->Http(), server_.Host(), next, sleeper).ok);
}

}  // namespace
}  // namespace velkor
