// Login replies of the board server: the 45-field record and the refusal words.

#include <gtest/gtest.h>

#include "server/board_requests.h"
#include "support/test_server.h"

namespace velkor::test {
namespace {

class BoardLogin : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new TestServer({"--seed", "demo"}); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server_->Ok()); }
    static std::string Host() { return server_->Host(); }
    static TestServer* server_;
};
TestServer* BoardLogin::server_ = nullptr;

TEST_F(BoardLogin, DemoRecordHasAll45FieldsInOrder) {
    auto f = Login(Host(), "demo", "demo123");
    // Nothing before the first separator, 45 fields, each closed by a separator.
    ASSERT_EQ(f.size(), 47u);
    EXPECT_EQ(f[0], "");
    EXPECT_EQ(f[46], "");
    EXPECT_GT(std::stoi(f[1]), 0);        // userId
    EXPECT_EQ(f[2], "王建国");            // contactName
    EXPECT_EQ(f[4], "上海顺达集装箱运输有限公司");
    EXPECT_EQ(f[5], "021-58881234");      // phone
    EXPECT_EQ(f[6], "13901234567");       // mobile
    EXPECT_EQ(f[8], "1");                 // memGo
    EXPECT_EQ(f[10], "1");                // publishAllowed
    EXPECT_EQ(f[14], "81234567");         // netPhone
    EXPECT_EQ(f[16], "上海");             // city
    EXPECT_EQ(f[17], "上海市");           // province
    EXPECT_EQ(f[22], "30");               // publishInterval
    EXPECT_EQ(f[23], "50");               // infoNum (daily quota)
    EXPECT_EQ(f[24], "200");              // contentLimit
    EXPECT_EQ(f[27], "0");                // publishTypeLimit
    EXPECT_EQ(f[31], "12345678");         // qq
}

TEST_F(BoardLogin, DemoAccountsAndRefusals) {
    auto guest2 = Login(Host(), "guest2", "guest123");
    ASSERT_EQ(guest2.size(), 47u);
    EXPECT_EQ(guest2[16], "深圳");
    EXPECT_EQ(guest2[17], "广东省");
    EXPECT_EQ(guest2[27], "1");

    auto nophone = Login(Host(), "nophone", "nophone123");
    ASSERT_EQ(nophone.size(), 47u);
    EXPECT_EQ(nophone[5], "");  // the client refuses this login with its phone message

    struct Case {
        const char* user;
        const char* password;
        const char* reply;
    } cases[] = {
        {"pending", "pending123", "NotGoInSign"},
        {"pending", "wrong", "PassError"},  // an account's state is told only with its password
        {"demo", "demo124", "PassError"},
        {"nosuchuser", "demo123", "UserOrPassError"},
        {"", "", "UserOrPassError"},
    };
    for (const auto& c : cases) {
        auto parts = Login(Host(), c.user, c.password);
        ASSERT_EQ(parts.size(), 1u) << c.user;
        EXPECT_EQ(parts[0], c.reply) << c.user << "/" << c.password;
    }
}

TEST_F(BoardLogin, NamesAndPasswordsIgnoreLetterCase) {
    EXPECT_EQ(Login(Host(), "DEMO", "Demo123").size(), 47u);
}

}  // namespace
}  // namespace velkor::test
