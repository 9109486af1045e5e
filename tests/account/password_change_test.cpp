/*
 * Tests the password-change logic without a server: the order and effect of the form checks, the
 * request path, the reading of replies and the retrying of a failed post through a scripted
 * transport.
 */
#include "account/password_change.h"

#include <gtest/gtest.h>

#include "app/scripted_transport.h"

namespace velkor {
namespace {

namespace t = password_text;
using F = PasswordField;
using testing_support::ScriptedTransport;

// Each case gives the field that gets focus, the fields cleared and the message, and an empty
// focus means the form is accepted. The cases fix the order: old-password format, new-password
// format, repetition, then whether the old password matches and whether the new one equals the
// current password or the user name.
TEST(PasswordChange, ChecksInOrderWithTheirFields) {
    // The member "demo" logged in with "Demo123".
    struct Case {
        const char* what;
        PasswordChangeForm form;
        std::optional<F> focus;
        std::vector<F> cleared;
        std::string_view message;
    } cases[] = {
        {"old in other case passes", {"DEMO123", "newpass1", "NEWPASS1"}, {}, {}, ""},
        {"short old", {"abc", "newpass1", "newpass1"}, F::Old, {F::Old}, t::kOldFormat},
        {"Chinese old", {"旧密码码", "newpass1", "newpass1"}, F::Old, {F::Old}, t::kChinese},
        {"old checked before new", {"abc", "x", "y"}, F::Old, {F::Old}, t::kOldFormat},
        {"21-character new",
         {"Demo123", std::string(21, 'n'), std::string(21, 'n')},
         F::New,
         {F::New},
         t::kNewFormat},
        {"Chinese new", {"Demo123", "新密码码", "新密码码"}, F::New, {F::New}, t::kChinese},
        {"repetition differs",
         {"Demo123", "newpass1", "newpass2"},
         F::NewAgain,
         {F::NewAgain},
         t::kRepeatDiffers},
        {"repetition before old password",
         {"wrong123", "newpass1", "newpass2"},
         F::NewAgain,
         {F::NewAgain},
         t::kRepeatDiffers},
        {"wrong old", {"wrong123", "newpass1", "newpass1"}, F::Old, {F::Old}, t::kOldWrong},
        {"new equals current in other case",
         {"Demo123", "demo123", "DEMO123"},
         F::New,
         {F::New, F::NewAgain},
         t::kSameAsOld},
        {"new equals user name in other case",
         {"Demo123", "DeMo", "demo"},
         F::New,
         {F::New, F::NewAgain},
         t::kSameAsName},
    };
    for (const Case& c : cases) {
        // The user name is "demo" and the current password "Demo123"; comparisons with both ignore
        // letter case.
        auto refusal = CheckPasswordChange(c.form, "demo", "Demo123");
        // ASSERT ends the test on a mismatch, so `*c.focus` is never read from an empty optional.
        ASSERT_EQ(refusal.has_value(), c.focus.has_value()) << c.what;
        if (!refusal) continue;
        EXPECT_EQ(refusal->focus, *c.focus) << c.what;
        EXPECT_EQ(refusal->cleared, c.cleared) << c.what;
        EXPECT_EQ(refusal->message, c.message) << c.what;
    }
}

TEST(PasswordChange, RequestCarriesIdEscapedPasswordAndToken) {
    // A non-empty token is sent as SessionToken after the other parameters.
    EXPECT_EQ(ModifyPasswordPath(42, "newpass1", "tok9"),
              "/vexor/client/Register.asp?action=ModifyRegPWD&thisid=42&password=newpass1"
              "&SessionToken=tok9");
    // An empty token adds no SessionToken parameter, and "&" and "#" in the password become %26
    // and %23.
    EXPECT_EQ(ModifyPasswordPath(7, "a&b#c", ""),
              "/vexor/client/Register.asp?action=ModifyRegPWD&thisid=7&password=a%26b%23c");
}

// Only the exact word "ModifySuccess" counts as a change and closes the dialog. "Error" reports a
// network failure, and every other reply, including other letter case and the empty reply, is
// reported as a refusal.
TEST(PasswordChange, OnlyModifySuccessChangesThePassword) {
    struct Case {
        const char* reply;
        bool changed, close;
        std::string_view message;
    } cases[] = {
        {"ModifySuccess", true, true, t::kChanged},   {"Error", false, false, t::kNetworkFailed},
        {"ModifyError", false, false, t::kRefused},   {"TokenRefused", false, false, t::kRefused},
        {"modifysuccess", false, false, t::kRefused}, {"", false, false, t::kRefused},
    };
    for (const Case& c : cases) {
        PasswordChangeResult r = InterpretPasswordReply(c.reply);
        EXPECT_EQ(r.changed, c.changed) << c.reply;
        EXPECT_EQ(r.closeDialog, c.close) << c.reply;
        EXPECT_EQ(r.message, c.message) << c.reply;
    }
}

TEST(PasswordChange, PostsFourTimesOnError) {
    ScriptedTransport transport;
    int pauses = 0;
    PasswordChangeResult r =
        SendPasswordChange(transport, "h:1", ModifyPasswordPath(1, "abcd", ""), [&](int ms) {
            EXPECT_EQ(ms, 100);
            ++pauses;
            return true;
        });
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(r.message, t::kNetworkFailed);
    // Four posts with a 100 ms pause between each, and no pause after the last.
    EXPECT_EQ(transport.sent.size(), 4u);
    EXPECT_EQ(pauses, 3);
}

}  // namespace
}  // namespace velkor
