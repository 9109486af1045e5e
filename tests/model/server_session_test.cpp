#include "model/server_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velkor {
namespace {

// A complete field list: every field holds a value of its own so that a field stored at the
// wrong position shows.
std::vector<std::string> FullFields() {
    std::vector<std::string> f(kLoginFieldCount + 1);
    for (int i = 1; i <= kLoginFieldCount; ++i) f[i] = "v" + std::to_string(i);
    f[1] = "1001";
    f[2] = "张经理";
    f[4] = "深圳速运物流有限公司";
    f[5] = "0755-88886666";
    f[6] = "13800138000";
    f[8] = "1";
    f[9] = "1";
    f[10] = "1";
    f[11] = "5";
    f[12] = "深圳物流信息网";
    f[13] = "0755-12345678";
    f[14] = "990001";
    f[15] = "0755-66668888";
    f[16] = "深圳";
    f[17] = "广东省";
    f[22] = "60";
    f[23] = "30";
    f[24] = "200";
    f[27] = "2";
    f[28] = "3";
    f[31] = "123456789";
    return f;
}

// "head@@@@@f1@@@@@...@@@@@fN@@@@@" for the fields 1..last.
std::string Reply(const std::vector<std::string>& fields, int last = kLoginFieldCount) {
    std::string r = "OK";
    for (int i = 1; i <= last; ++i) r += "@@@@@" + fields[i];
    return r + "@@@@@";
}

TEST(LoginReplyParse, Table) {
    auto full = FullFields();
    auto numbers = full;
    numbers[1] = "12abc";
    numbers[8] = "";
    numbers[22] = "  -7x";
    numbers[23] = "99999999999";
    auto longTexts = full;
    longTexts[2] = "张三李四王五赵六钱七孙八";  // 22 GBK bytes in a 20-byte field
    longTexts[21] = "abcdefghijkl";             // 12 bytes in a 10-byte field
    auto emptyPhone = full;
    emptyPhone[5] = "";

    struct Case {
        const char* name;
        std::string reply;
        LoginReplyParse result;
        std::function<void(const ServerSession&)> check;
    } cases[] = {
        {"complete", Reply(full), LoginReplyParse::Ok,
         [](const ServerSession& s) {
             EXPECT_EQ(s.userId, 1001);
             EXPECT_EQ(s.contactName, "张经理");
             EXPECT_EQ(s.otherTexts[3], "v3");
             EXPECT_EQ(s.company, "深圳速运物流有限公司");
             EXPECT_EQ(s.phone, "0755-88886666");
             EXPECT_EQ(s.mobile, "13800138000");
             EXPECT_EQ(s.memGo, 1);
             EXPECT_EQ(s.viewFlag, 1);
             EXPECT_EQ(s.publishAllowed, 1);
             EXPECT_EQ(s.otherNumbers[11], 5);
             EXPECT_EQ(s.titleName, "深圳物流信息网");
             EXPECT_EQ(s.titleContact, "0755-12345678");
             EXPECT_EQ(s.netPhone, "990001");
             EXPECT_EQ(s.phone2, "0755-66668888");
             EXPECT_EQ(s.city, "深圳");
             EXPECT_EQ(s.province, "广东省");
             EXPECT_EQ(s.publishInterval, 60);
             EXPECT_EQ(s.infoNum, 30);
             EXPECT_EQ(s.contentLimit, 200);
             EXPECT_EQ(s.publishTypeLimit, 2);
             EXPECT_EQ(s.infoClass, 3);
             EXPECT_EQ(s.qq, "123456789");
             EXPECT_EQ(s.otherTexts[45], "v45");
         }},
        {"cut after field 20", Reply(full, 20), LoginReplyParse::Ok,
         [](const ServerSession& s) {
             EXPECT_EQ(s.province, "广东省");
             EXPECT_EQ(s.otherTexts[20], "v20");
             EXPECT_EQ(s.otherTexts[21], "");
             EXPECT_EQ(s.publishInterval, 0);
             EXPECT_EQ(s.infoNum, 0);
             EXPECT_EQ(s.infoClass, 0);
             EXPECT_EQ(s.qq, "");
             EXPECT_EQ(s.otherTexts[45], "");
         }},
        {"numbers read like atoi", Reply(numbers), LoginReplyParse::Ok,
         [](const ServerSession& s) {
             EXPECT_EQ(s.userId, 12);
             EXPECT_EQ(s.memGo, 0);
             EXPECT_EQ(s.publishInterval, -7);
             EXPECT_EQ(s.infoNum, 2147483647);  // clamped, not overflowed
         }},
        {"long texts cut on a character", Reply(longTexts), LoginReplyParse::Ok,
         [](const ServerSession& s) {
             EXPECT_EQ(s.contactName, "张三李四王五赵六钱");  // 18 bytes: the 10th would split
             EXPECT_EQ(s.otherTexts[21], "abcdefghi");
         }},
        {"empty field 5", Reply(emptyPhone), LoginReplyParse::EmptyPhone,
         [](const ServerSession& s) {
             EXPECT_EQ(s.company, "深圳速运物流有限公司");  // fields before it are kept
             EXPECT_EQ(s.mobile, "");                       // nothing after it is stored
             EXPECT_EQ(s.city, "");
         }},
        {"field 5 absent", Reply(full, 4), LoginReplyParse::Ok,
         [](const ServerSession& s) {
             EXPECT_EQ(s.company, "深圳速运物流有限公司");
             EXPECT_EQ(s.phone, "");
         }},
        {"no separator", "1001|张经理|0755", LoginReplyParse::NoSeparator,
         [](const ServerSession& s) { EXPECT_EQ(s.userId, 0); }},
        {"unclosed last field", "x@@@@@7@@@@@张@@@@@abc", LoginReplyParse::Ok,
         [](const ServerSession& s) {
             EXPECT_EQ(s.userId, 7);
             EXPECT_EQ(s.contactName, "张");
             EXPECT_EQ(s.otherTexts[3], "");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerSession s;
        s.userName = "demo";
        s.city = "stale";  // a previous login's value must not survive
        s.qq = "stale";
        EXPECT_EQ(ParseLoginReply(c.reply, s), c.result);
        EXPECT_EQ(s.userName, "demo");
        EXPECT_NE(s.city, "stale");
        EXPECT_NE(s.qq, "stale");
        c.check(s);
    }
}

// Registration takes names and passwords of up to 20 bytes: the session keeps all 20, cuts
// what goes beyond, and never splits a character.
TEST(ServerSession, CredentialsKeepWhatRegistrationAccepts) {
    ServerSession s;
    s.SetCredentials("abcdefghij0123456789", "ABCDEFGHIJ0123456789");
    EXPECT_EQ(s.userName, "abcdefghij0123456789");
    EXPECT_EQ(s.password, "ABCDEFGHIJ0123456789");
    s.SetCredentials("abcdefghij0123456789x", "一二三四五六七八九十百");
    EXPECT_EQ(s.userName, "abcdefghij0123456789");
    EXPECT_EQ(s.password, "一二三四五六七八九十");
    s.SetCredentials("a一二三四五六七八九十", "p@ss word");
    EXPECT_EQ(s.userName, "a一二三四五六七八九");  // 19 bytes: the tenth would make 21
    EXPECT_EQ(s.password, "p@ss word");
}

}  // namespace
}  // namespace velkor
