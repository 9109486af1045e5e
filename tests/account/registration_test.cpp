/*
 * Tests the registration logic without a server: the identity-card number check, the form checks
 * with their order and effects, the escaped request path, the reading of replies and the retries
 * of a failed post. Each form test starts from ValidForm and spoils or changes only the fields it
 * is about, so a refusal points at one field.
 */
#include "account/registration.h"

#include <gtest/gtest.h>

#include "account/id_card.h"
#include "app/scripted_transport.h"
#include "wire/url_encoding.h"

namespace velkor {
namespace {

namespace t = registration_text;
using testing_support::ScriptedTransport;

// Passes every check. Mobile, post code and e-mail are left empty to show they are optional, and
// the area code "021" with "58881234" forms the telephone.
RegistrationForm ValidForm() {
    RegistrationForm f;
    f.account = "trucker7";
    f.password = "Secret12";
    f.passwordAgain = "Secret12";
    f.fullName = "张三";
    f.sex = "男";
    f.userType = 2;
    f.areaCode = "021";
    f.phone = "58881234";
    f.province = "上海";
    f.city = "上海市";
    f.county = "浦东新区";
    f.mobile = "";
    f.company = "上海张三物流";
    f.idCard = "11010519491231002X";
    f.address = "浦东大道1号";
    f.postCode = "";
    f.qq = "12345";
    f.email = "";
    return f;
}

// Lengths are counted in GBK bytes, not characters: "身" is two bytes, so the last case has 18
// bytes and fails only on its check character.
TEST(IdCardNumber, ChecksLengthDateAndCheckCharacter) {
    struct Case {
        const char* number;
        IdCardCheck expected;
    } cases[] = {
        {"11010519491231002X", IdCardCheck::Ok},
        {"11010519491231002x", IdCardCheck::WrongCheckChar},  // lower case is not the check
        {"440524188001010014", IdCardCheck::Ok},
        {"440524188001010015", IdCardCheck::WrongCheckChar},
        {"110105200000000019", IdCardCheck::Ok},       // month and day "00" have no lower bound
        {"110105200013000018", IdCardCheck::BadDate},  // month 13
        {"110105200001320014", IdCardCheck::BadDate},  // day 32
        {"11010519491231002", IdCardCheck::WrongLength},
        {"11010519491231002XX", IdCardCheck::WrongLength},
        {"", IdCardCheck::WrongLength},
        {"身份证号码身份证号码", IdCardCheck::WrongLength},   // 20 GBK bytes
        {"1101051949123100身份", IdCardCheck::WrongLength},   // 18 characters, 20 bytes
        {"1101051949123100身", IdCardCheck::WrongCheckChar},  // 18 bytes, the last is no check
    };
    // For the check character, the 17 digits are weighted 7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10,
    // 5, 8, 4, 2, and r is the weighted sum mod 11.
    for (const Case& c : cases) EXPECT_EQ(CheckIdCardNumber(c.number), c.expected) << c.number;
    // r = 0 gives "1", r = 1 "0", r = 2 "X", r = 3 to 10 the digit 12 - r.
    EXPECT_EQ(IdCardCheckCharacter("00000000000000000"), '1');  // r = 0
    // Only the eighth digit is set, and its weight is 1, so r = 1.
    EXPECT_EQ(IdCardCheckCharacter("00000001000000000"), '0');  // r = 1
    // The last digit has weight 2, so r = 2.
    EXPECT_EQ(IdCardCheckCharacter("00000000000000001"), 'X');  // r = 2
    // The first digit has weight 7, so r = 7 and the check is 12 - 7 = 5.
    EXPECT_EQ(IdCardCheckCharacter("10000000000000000"), '5');  // r = 7
    EXPECT_EQ(IdCardCheckCharacter("0000000000000000a"), '1');  // a non-digit counts 0
}

TEST(Registration, ValidFormPassesAndOptionalFieldsMayBeEmpty) {
    RegistrationForm f = ValidForm();
    EXPECT_FALSE(CheckRegistration(f).has_value());
    f.email = "a@b.cn";
    f.mobile = "13900001111";
    f.postCode = "200120";
    EXPECT_FALSE(CheckRegistration(f).has_value());
}

// The account cases show lengths counted in GBK bytes: "张三" is four bytes, long enough but refused
// as Chinese, while "张" is two bytes and fails on length first.
TEST(Registration, EachCheckRefusesWithItsMessageFieldAndClearing) {
    using F = RegField;
    // Each case spoils one field of a valid form and gives the field that gets focus, the fields
    // cleared and the message.
    struct Case {
        const char* what;
        std::function<void(RegistrationForm&)> spoil;
        F focus;
        // Picker refusals and identity-card length or date refusals clear nothing. A wrong check
        // character clears the card field, and a password equal to the account clears both
        // password fields.
        std::vector<F> cleared;
        std::string_view message;
    } cases[] = {
        {"short account",
         [](auto& f) { f.account = "ab"; },
         F::Account,
         {F::Account},
         t::kAccountFormat},
        {"long account",
         [](auto& f) { f.account = std::string(21, 'a'); },
         F::Account,
         {F::Account},
         t::kAccountFormat},
        {"two Chinese characters are four bytes",
         [](auto& f) { f.account = "张三"; },
         F::Account,
         {F::Account},
         t::kAccountChinese},
        {"one Chinese character is too short",
         [](auto& f) { f.account = "张"; },
         F::Account,
         {F::Account},
         t::kAccountFormat},
        {"leading digit",
         [](auto& f) { f.account = "7trucker"; },
         F::Account,
         {F::Account},
         t::kAccountFormat},
        {"short password",
         [](auto& f) { f.password = f.passwordAgain = "abc"; },
         F::Password,
         {F::Password},
         t::kPasswordFormat},
        {"Chinese password",
         [](auto& f) { f.password = f.passwordAgain = "密码密码"; },
         F::Password,
         {F::Password},
         t::kPasswordChinese},
        {"repetition differs",
         [](auto& f) { f.passwordAgain = "Secret13"; },
         F::PasswordAgain,
         {F::PasswordAgain},
         t::kPasswordsDiffer},
        {"password is the account in other case",
         [](auto& f) { f.password = f.passwordAgain = "TRUCKER7"; },
         F::Password,
         {F::Password, F::PasswordAgain},
         t::kPasswordIsName},
        {"no name", [](auto& f) { f.fullName = ""; }, F::FullName, {F::FullName}, t::kFullName},
        {"long area code",
         [](auto& f) { f.areaCode = "02100"; },
         F::AreaCode,
         {F::AreaCode},
         t::kAreaCode},
        {"short phone", [](auto& f) { f.phone = "588812"; }, F::Phone, {F::Phone}, t::kPhone},
        {"no province", [](auto& f) { f.province = "省份"; }, F::Province, {}, t::kProvince},
        {"long mobile",
         [](auto& f) { f.mobile = std::string(51, '1'); },
         F::Mobile,
         {F::Mobile},
         t::kMobile},
        {"no company", [](auto& f) { f.company = ""; }, F::Company, {F::Company}, t::kCompany},
        {"short id", [](auto& f) { f.idCard = "1101051949"; }, F::IdCard, {}, t::kIdLength},
        {"id month 13",
         [](auto& f) { f.idCard = "110105200013000018"; },
         F::IdCard,
         {},
         t::kIdDate},
        {"id lower-case x",
         [](auto& f) { f.idCard = "11010519491231002x"; },
         F::IdCard,
         {F::IdCard},
         t::kIdCheckChar},
        {"no address", [](auto& f) { f.address = ""; }, F::Address, {F::Address}, t::kAddress},
        {"long post code",
         [](auto& f) { f.postCode = "123456789"; },
         F::PostCode,
         {F::PostCode},
         t::kPostCode},
        {"no QQ", [](auto& f) { f.qq = ""; }, F::Qq, {F::Qq}, t::kQq},
        {"e-mail without @",
         [](auto& f) { f.email = "someone.cn"; },
         F::Email,
         {F::Email},
         t::kEmail},
        {"long e-mail",
         [](auto& f) { f.email = std::string(49, 'a') + "@b"; },
         F::Email,
         {F::Email},
         t::kEmail},
    };
    // A fresh valid form for each case, so one case's spoiling never carries into the next.
    for (const Case& c : cases) {
        RegistrationForm f = ValidForm();
        c.spoil(f);
        auto refusal = CheckRegistration(f);
        ASSERT_TRUE(refusal.has_value()) << c.what;
        EXPECT_EQ(refusal->focus, c.focus) << c.what;
        EXPECT_EQ(refusal->cleared, c.cleared) << c.what;
        EXPECT_EQ(refusal->message, c.message) << c.what;
    }
}

TEST(Registration, ChecksRunInFormOrder) {
    // Every field wrong at once: the refusals come one by one, in the form's order, as each
    // field is put right.
    RegistrationForm f;
    // An empty e-mail passes, so a value without "@" is needed for that check to fire. "省份" is a
    // province value the check refuses.
    f.province = "省份";
    f.email = "no-at-sign";
    const RegistrationForm valid = ValidForm();
    std::vector<RegField> order;
    // At most 20 rounds, so a check that keeps refusing after its field is put right fails the
    // comparison instead of looping forever.
    for (int guard = 0; guard < 20; ++guard) {
        auto refusal = CheckRegistration(f);
        if (!refusal) break;
        order.push_back(refusal->focus);
        // Copying the refused field from the valid form lets the next call report the next wrong
        // field.
        switch (refusal->focus) {
            case RegField::Account:
                f.account = valid.account;
                break;
            case RegField::Password:
                f.password = valid.password;
                break;
            case RegField::PasswordAgain:
                f.passwordAgain = valid.passwordAgain;
                break;
            case RegField::FullName:
                f.fullName = valid.fullName;
                break;
            case RegField::AreaCode:
                f.areaCode = valid.areaCode;
                break;
            case RegField::Phone:
                f.phone = valid.phone;
                break;
            case RegField::Province:
                f.province = valid.province;
                break;
            // Mobile and post code never come up here, because their empty defaults pass; these
            // cases only keep the switch complete.
            case RegField::Mobile:
                f.mobile = valid.mobile;
                break;
            case RegField::Company:
                f.company = valid.company;
                break;
            case RegField::IdCard:
                f.idCard = valid.idCard;
                break;
            case RegField::Address:
                f.address = valid.address;
                break;
            case RegField::PostCode:
                f.postCode = valid.postCode;
                break;
            case RegField::Qq:
                f.qq = valid.qq;
                break;
            case RegField::Email:
                f.email = valid.email;
                break;
        }
    }
    using F = RegField;
    EXPECT_EQ(order, (std::vector<F>{F::Account, F::Password, F::PasswordAgain, F::FullName,
                                     F::AreaCode, F::Phone, F::Province, F::Company, F::IdCard,
                                     F::Address, F::Qq, F::Email}));
}

TEST(Registration, RequestEscapesEveryValueInItsPlace) {
    RegistrationForm f = ValidForm();
    // Every byte except letters and digits is escaped: "&", "=" and "#" become %26, %3D and %23.
    f.password = "a&b=c#1";
    f.address = "浦东 大道&1号";
    f.email = "x+y@b.cn";
    // netPhone is sent as sj1, while mobile, empty here, is sent as sj.
    f.netPhone = "8801";
    const std::string path = RegistrationPath(f);
    // Parameters come in a fixed order with the county last, as town. tel joins area code and
    // number with "-" (%2D), and the e-mail's "+", "@" and "." become %2B, %40 and %2E. Chinese
    // values are compared against UrlEncode, that is, their GBK bytes escaped.
    const std::string expected =
        "/vexor/client/Register.asp?action=Reg&username=trucker7&password=a%26b%3Dc%231"
        "&name1=" +
        UrlEncode("张三") + "&usertype=2&sex=" + UrlEncode("男") +
        "&company=" + UrlEncode("上海张三物流") + "&province=" + UrlEncode("上海") +
        "&city=" + UrlEncode("上海市") + "&url=&sj=&tel=021%2D58881234&tel1=&sj1=8801" +
        "&email=x%2By%40b%2Ecn&address=" + UrlEncode("浦东 大道&1号") +
        "&post=&postcard=11010519491231002X&qq=12345&town=" + UrlEncode("浦东新区");
    EXPECT_EQ(path, expected);
    // The blank in the address became "+", so the path holds no raw space.
    EXPECT_EQ(path.find(' '), std::string::npos);

    // Pickers left on their first entries send nothing for that level.
    f.city = "城市";
    f.county = "县区";
    const std::string bare = RegistrationPath(f);
    EXPECT_NE(bare.find("&city=&"), std::string::npos);
    // town is the last parameter, so its empty value ends the path.
    EXPECT_TRUE(bare.ends_with("&town="));
}

TEST(Registration, RepliesDecideMessageAndDialog) {
    using R = RegistrationReply;
    // "HasRegedTel:..." and "RegSuccess#42" still count as their words, but "HasRegedX" does not
    // count as "HasReged". Only "Error" and the two taken replies keep the dialog open, and any
    // other unknown reply, including other case or the empty reply, closes it with no message.
    struct Case {
        const char* reply;
        R kind;
        std::string_view message;
        bool close;
    } cases[] = {
        {"Error", R::NetworkFailed, t::kNetworkFailed, false},
        {"HasReged", R::AccountTaken, t::kAccountTaken, false},
        {"HasRegedTel", R::PhoneTaken, t::kPhoneTaken, false},
        {"HasRegedTel:021-58881234", R::PhoneTaken, t::kPhoneTaken, false},
        {"HasRegedX", R::Other, "", true},  // only the exact word means the account
        {"RegNoGo", R::AwaitingReview, t::kAwaitingReview, true},
        {"RegSuccess", R::Registered, t::kRegistered, true},
        {"RegSuccess#42", R::Registered, t::kRegistered, true},
        {"regsuccess", R::Other, "", true},
        {"", R::Other, "", true},
    };
    for (const Case& c : cases) {
        RegistrationResult r = InterpretRegistrationReply(c.reply);
        EXPECT_EQ(r.reply, c.kind) << c.reply;
        EXPECT_EQ(r.message, c.message) << c.reply;
        EXPECT_EQ(r.closeDialog, c.close) << c.reply;
    }
}

// A failed post is sent again, up to four posts in all, with a 100 ms pause before each retry.
TEST(Registration, PostsFourTimesOnErrorThenGivesUp) {
    ScriptedTransport transport;
    std::vector<int> pauses;
    auto pause = [&](int ms) {
        pauses.push_back(ms);
        return true;
    };
    RegistrationResult r = SendRegistration(transport, "h:1", ValidForm(), pause);
    EXPECT_EQ(r.reply, RegistrationReply::NetworkFailed);
    ASSERT_EQ(transport.sent.size(), 4u);
    // Registration is sent as a POST.
    EXPECT_EQ(transport.sent[0].verb, "POST");
    EXPECT_EQ(pauses, (std::vector<int>{100, 100, 100}));

    // An answer on the third post ends the retries.
    ScriptedTransport third;
    int posts = 0;
    // Posts one and two get "Error", and the third gets "RegSuccess".
    third.answer = [&](const auto&) { return ++posts < 3 ? "Error" : "RegSuccess"; };
    EXPECT_EQ(SendRegistration(third, "h:1", ValidForm(), pause).reply,
              RegistrationReply::Registered);
    EXPECT_EQ(third.sent.size(), 3u);

    // A closing program stops the retries at once.
    ScriptedTransport closing;
    // The pause returns false, as when the program is closing, so no second post follows the
    // first.
    SendRegistration(closing, "h:1", ValidForm(), [](int) { return false; });
    EXPECT_EQ(closing.sent.size(), 1u);
}

}  // namespace
}  // namespace velkor
