// Registration and password change against the reference board server: a new member
// registers and logs in; a password change holds for the next login and only for it.
#include <gtest/gtest.h>

#include "account/password_change.h"
#include "account/registration.h"
#include "app/login_flow.h"
#include "net/http_client.h"
#include "support/test_server.h"

namespace velkor {
namespace {

// Every field is filled. The two passwords differ only in letter case and still pass
// CheckRegistration, and the "&", "#" and blanks in company and address must survive escaping to
// come back unchanged after login.
RegistrationForm NewMember(const std::string& account, const std::string& phone) {
    RegistrationForm f;
    f.account = account;
    f.password = "Route66x";
    f.passwordAgain = "route66X";
    f.fullName = "李四";
    f.sex = "女";
    f.userType = 1;
    f.areaCode = "0571";
    f.phone = phone;
    f.province = "浙江省";
    f.city = "杭州市";
    f.county = "西湖区";
    f.company = "杭州李四货运 & 仓储";
    f.idCard = "11010519491231002X";
    f.address = "文三路 100# 号";
    f.qq = "88776655";
    f.email = "li+si@example.cn";
    return f;
}

class AccountAgainstServer : public ::testing::Test {
  protected:
    // Each test gets a fresh reference server seeded with the demo member, and the test stops here
    // if the server did not start.
    void SetUp() override { ASSERT_TRUE(server_.Ok()); }

    LoginResult LoginAs(const std::string& user, const std::string& password,
                        ServerSession& session) {
        // The session is reset first, so nothing from an earlier login in the same test carries
        // into this one.
        session = ServerSession{};
        session.SetCredentials(user, password);
        return Login(http_, server_.Host(), session, sleeper_);
    }

    test::TestServer server_{{"--seed", "demo"}};
    HttpClient http_;
    StoppableSleeper sleeper_;
    // This pause never asks to stop, so retries run their full course.
    std::function<bool(int)> pause_ = [](int) { return true; };
};

TEST_F(AccountAgainstServer, NewMemberRegistersAndLogsIn) {
    RegistrationForm form = NewMember("hzfreight", "87001234");
    ASSERT_FALSE(CheckRegistration(form).has_value());
    RegistrationResult r = SendRegistration(http_, server_.Host(), form, pause_);
    EXPECT_EQ(r.reply, RegistrationReply::Registered);
    EXPECT_TRUE(r.closeDialog);

    ServerSession session;
    LoginResult login = LoginAs("hzfreight", "ROUTE66X", session);  // any letter case
    ASSERT_TRUE(login.ok) << login.message;
    EXPECT_EQ(session.company, "杭州李四货运 & 仓储");
    // The session's phone joins the form's area code and number with a hyphen.
    EXPECT_EQ(session.phone, "0571-87001234");

    // The same account again, and another account with a telephone already in use.
    EXPECT_EQ(SendRegistration(http_, server_.Host(), form, pause_).reply,
              RegistrationReply::AccountTaken);
    // A new account name with a telephone number that is already registered.
    EXPECT_EQ(
        SendRegistration(http_, server_.Host(), NewMember("hzother", "87001234"), pause_).reply,
        RegistrationReply::PhoneTaken);
}

TEST_F(AccountAgainstServer, ReviewedRegistrationWaitsForTheAdministrator) {
    // A second server, started with reviewed registration, runs beside the fixture's own.
    test::TestServer review({"--seed", "demo", "--registration", "review"});
    ASSERT_TRUE(review.Ok());
    RegistrationResult r =
        SendRegistration(http_, review.Host(), NewMember("hzreview", "87005678"), pause_);
    EXPECT_EQ(r.reply, RegistrationReply::AwaitingReview);
    EXPECT_EQ(r.message, registration_text::kAwaitingReview);
}

TEST_F(AccountAgainstServer, ChangedPasswordHoldsForTheNextLogin) {
    ServerSession session;
    ASSERT_TRUE(LoginAs("demo", "demo123", session).ok);

    // The old password in upper case still passes against the logged-in "demo123".
    PasswordChangeForm form{"DEMO123", "freight9", "FREIGHT9"};
    ASSERT_FALSE(CheckPasswordChange(form, session.userName, session.password).has_value());
    // The change carries the member id and the token from the login just made.
    PasswordChangeResult r = SendPasswordChange(
        http_, server_.Host(),
        ModifyPasswordPath(session.userId, form.newPassword, session.sessionToken), pause_);
    EXPECT_TRUE(r.changed);

    ServerSession again;
    EXPECT_TRUE(LoginAs("demo", "freight9", again).ok);
    // On a fresh session each time, the new password logs in and the old one no longer does.
    EXPECT_FALSE(LoginAs("demo", "demo123", again).ok);
}

}  // namespace
}  // namespace velkor
