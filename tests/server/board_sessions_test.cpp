// Session tokens: every member action needs the token of the member it acts for; the token
// table forgets idle and ended sessions; login throttling and password digests.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "login_throttle.h"
#include "member_store.h"
#include "schema.h"
#include "server/board_db.h"
#include "server/board_requests.h"
#include "session_tokens.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace velkor::test {
namespace {

TEST(BoardSessions, OnlyTheMembersOwnTokenActsForIt) {
    TestServer server({"--seed", "demo"});
    ASSERT_TRUE(server.Ok());
    const std::string host = server.Host();
    auto sql = [&](const std::string& query) { return DbText(server.DbPath(), query); };
    MemberSession demo = LoginSession(host, "demo", "demo123");
    MemberSession guest2 = LoginSession(host, "guest2", "guest123");
    ASSERT_FALSE(demo.token.empty());
    ASSERT_FALSE(guest2.token.empty());
    ASSERT_NE(demo.token, guest2.token);
    ASSERT_EQ(demo.token.size(), 32u);

    const std::string d = demo.id;
    const std::string own = sql("SELECT max(id) FROM notices WHERE flag = " + d);
    const std::string ownOther =
        sql("SELECT max(id) FROM notices WHERE flag = " + d + " AND id < " + own);
    const std::string collected =
        sql("SELECT min(info_id) FROM collections WHERE member_id = " + d);
    const std::string friendEntry = sql("SELECT min(id) FROM friends WHERE owner_id = " + d);
    const std::string sender =
        sql("SELECT sender_id FROM messages WHERE receiver_id = " + d + " LIMIT 1");
    const std::string stranger = sql("SELECT id FROM members WHERE username = 'member40'");
    PublishForm publish;
    publish.content = "会话测试：外高桥提空箱到嘉兴";
    const std::string c = "/vexor/client/";

    // A request without its token, the effect it must have with the right one: a database
    // value that changes, or (for a read) a reply that is a list.
    struct Case {
        const char* what;
        std::string method;
        std::string target;
        std::string probe;  // SQL whose value changes with the action; empty for a read
        // The answer to another member's token: the entry of a friend list names no owner,
        // so the other member merely finds no such entry on its own list.
        std::string othersReply = "TokenRefused";
    } cases[] = {
        {"publish", "POST", PublishTarget(publish), "SELECT count(*) FROM notices"},
        {"deal mark", "GET",
         c + "SetInfo.asp?action=SetSuccessInfoSign&thisid=" + own + "&Msg_Flag=" + d,
         "SELECT total(dealt) FROM notices"},
        {"delete mark", "GET",
         c + "SetInfo.asp?action=SetDelInfoSign&thisid=" + ownOther + "&Msg_Flag=" + d,
         "SELECT total(deleted) FROM notices"},
        {"collect", "POST",
         c + "GetCollectInfo.asp?action=SetCollectSign&InfoID=" + own + "&Msg_Flag=B" + d + "E",
         "SELECT count(*) FROM collections"},
        {"cancel collection", "POST",
         c + "GetCollectInfo.asp?action=CancelCollectSign&InfoID=" + collected + "&Msg_Flag=B" + d +
             "E",
         "SELECT total(info_id) FROM collections"},
        {"collection list", "GET", c + "GetCollectInfo.asp?action=GetTopDatas&Msg_Flag=B" + d + "E",
         ""},
        {"collection page", "GET",
         c +
             "GetCollectInfo.asp?action=GetCurDatas&StartNum=0&"
             "TotalNum=5&Msg_Flag=B" +
             d + "E",
         ""},
        {"friend list", "GET", c + "GetFrindInfo.asp?action=GetFrindInfo&UserID=" + d, ""},
        {"add friend", "POST",
         c +
             "GetFrindInfo.asp?action=AddFrindInfo&Msg_Company=a&Msg_QQ=&"
             "Msg_NetPhone=&Msg_Flag=" +
             stranger + "&UserID=" + d,
         "SELECT count(*) FROM friends"},
        {"delete friend", "GET", c + "GetFrindInfo.asp?action=DelFrindInfo&UserID=" + friendEntry,
         "SELECT total(id) FROM friends", "DelError"},
        {"online signal", "GET", c + "ChatInfo.asp?action=AddOnLineSign&userid=" + d,
         "SELECT total(last_seen) FROM presence WHERE member_id = " + d},
        {"chat senders", "GET", c + "ChatInfo.asp?action=AutoGetSendInfo&userid=" + d, ""},
        {"take chat", "GET", c + "ChatInfo.asp?action=GetMsgInfo&userid=" + sender + "&recvid=" + d,
         "SELECT count(*) FROM messages WHERE delivered = 0"},
        {"send chat", "POST",
         c + "ChatInfo.asp?action=SendMsgInfo&RecvUserID=" + guest2.id + "&SendUserID=" + d +
             "&RTFContent=a",
         "SELECT count(*) FROM messages"},
        {"password change", "POST",
         c + "Register.asp?action=ModifyRegPWD&thisid=" + d + "&password=newpass9",
         "SELECT password_hash FROM members WHERE id = " + d},
        // Last: it ends demo's session.
        {"offline signal", "GET", c + "ChatInfo.asp?action=SetOffLineSign&userid=" + d,
         "SELECT total(last_seen) FROM presence WHERE member_id = " + d},
    };
    for (const auto& k : cases) {
        std::string before = k.probe.empty() ? "" : sql(k.probe);
        std::string snapshot = DbSnapshot(server.DbPath());
        for (const std::string& wrong :
             {std::string(), std::string("0123456789abcdef0123456789abcdef"), guest2.token}) {
            std::string target = wrong.empty() ? k.target : WithToken(k.target, wrong);
            EXPECT_EQ(Call(host, k.method, target),
                      wrong == guest2.token ? k.othersReply : "TokenRefused")
                << k.what << " with " << wrong;
        }
        EXPECT_EQ(DbSnapshot(server.DbPath()), snapshot) << k.what;
        if (!k.probe.empty()) {
            EXPECT_EQ(sql(k.probe), before) << k.what;
        }

        std::string reply = Call(host, k.method, WithToken(k.target, demo.token));
        EXPECT_NE(reply, "TokenRefused") << k.what;
        EXPECT_EQ(reply.find("HTTP"), std::string::npos) << k.what << ": " << reply;
        if (k.probe.empty()) {
            EXPECT_EQ(reply.substr(0, 2), "@@") << k.what << ": " << reply;
        } else {
            EXPECT_NE(sql(k.probe), before) << k.what << ": " << reply;
        }
    }
    // The offline signal ended demo's session; guest2's goes on.
    EXPECT_EQ(
        Get(host, WithToken(c + "GetFrindInfo.asp?action=GetFrindInfo&UserID=" + d, demo.token)),
        "TokenRefused");
    EXPECT_EQ(Get(host, WithToken(c + "GetFrindInfo.asp?action=GetFrindInfo&UserID=" + guest2.id,
                                  guest2.token))
                  .substr(0, 2),
              "@@");
}

TEST(BoardSessions, AnEscapedTokenNameIsStillAMembersRequestAndNeverCached) {
    TestServer server({"--seed", "demo"});
    ASSERT_TRUE(server.Ok());
    const std::string host = server.Host();
    MemberSession demo = LoginSession(host, "demo", "demo123");
    ASSERT_FALSE(demo.token.empty());
    const std::string list =
        "/vexor/client/GetCollectInfo.asp?action=GetTopDatas&Msg_Flag=B" + demo.id + "E";
    // Every spelling of the token's name the parameters accept reads the member's list...
    const std::vector<std::string> spellings = {list + "&%53essionToken=" + demo.token,
                                                list + "&Session%54oken=" + demo.token,
                                                list + "&SessionToken=" + demo.token};
    for (const std::string& target : spellings)
        EXPECT_EQ(Get(host, target).substr(0, 2), "@@") << target;
    // ...and none of them is kept: once the session ends, a replay is refused.
    ASSERT_EQ(Get(host, "/vexor/client/ChatInfo.asp?action=SetOffLineSign&userid=" + demo.id +
                            "&SessionToken=" + demo.token),
              "OK");
    for (const std::string& target : spellings)
        EXPECT_EQ(Get(host, target), "TokenRefused") << target;
}

// A board database with members 1 to 8.
void MakeBoard(server::Database& db) {
    db.Write([](server::Connection& conn) {
        server::CreateSchema(conn);
        for (int i = 1; i <= 8; ++i) {
            server::Member m;
            m.username = "m" + std::to_string(i);
            server::MemberStore::Insert(conn, m, "salt", "hash");
        }
    });
}

TEST(BoardSessions, TokensAreForgottenWhenIdleOrEndedAndBoundedPerMember) {
    TempDir dir;
    server::Database db(dir.File("board.db"));
    MakeBoard(db);
    server::SessionTokens tokens(db, 100);
    std::string a = tokens.Issue(1, 1000);
    std::string b = tokens.Issue(1, 1000);
    EXPECT_NE(a, b);  // two logins of one member, two sessions
    EXPECT_EQ(tokens.Holder(a, 1100), 1);
    EXPECT_EQ(tokens.Holder(a, 1200), 1);             // each use counts as activity
    EXPECT_EQ(tokens.Holder(b, 1101), std::nullopt);  // idle past the limit
    tokens.Forget(a);
    EXPECT_EQ(tokens.Holder(a, 1201), std::nullopt);
    EXPECT_EQ(tokens.Holder("", 1201), std::nullopt);

    // Past the per-member bound, the least recently used session goes first, also when its
    // last use is known only from memory so far.
    std::string kept = tokens.Issue(2, 2000);
    std::vector<std::string> more;
    for (size_t i = 1; i < server::kTokensPerMember; ++i) more.push_back(tokens.Issue(2, 2001));
    EXPECT_EQ(tokens.Holder(kept, 2002), 2);
    tokens.Issue(2, 2003);
    EXPECT_EQ(tokens.Holder(kept, 2004), 2);
    EXPECT_EQ(tokens.Holder(more.front(), 2004), std::nullopt);
    EXPECT_EQ(DbInt(dir.File("board.db"), "SELECT count(*) FROM sessions WHERE member_id = 2"),
              static_cast<int64_t>(server::kTokensPerMember));
}

// A restart, or a second server on the same file, knows the sessions the first one handed
// out; what one of them ends, the other refuses once its memory of the token is due again.
TEST(BoardSessions, SessionsLiveInTheDatabase) {
    TempDir dir;
    server::Database db(dir.File("board.db"));
    MakeBoard(db);
    server::SessionTokens first(db, 100);
    const std::string token = first.Issue(7, 1000);

    server::SessionTokens second(db, 100);
    EXPECT_EQ(second.Holder(token, 1010), 7);
    EXPECT_EQ(second.Holder("0123456789abcdef0123456789abcdef", 1010), std::nullopt);
    // Activity the second server saw keeps the session alive for the first as well.
    EXPECT_EQ(second.Holder(token, 1090), 7);
    EXPECT_EQ(first.Holder(token, 1150), 7);

    first.Forget(token);
    EXPECT_EQ(first.Holder(token, 1151), std::nullopt);
    EXPECT_EQ(second.Holder(token, 1090 + server::kTokenRecheckSeconds), std::nullopt);
}

// The real server, stopped and started again on its database: the member's session holds,
// and the files hold only a hash of the token.
TEST(BoardSessions, ARestartKeepsMembersLoggedIn) {
    TestServer server({"--seed", "demo"});
    ASSERT_TRUE(server.Ok());
    MemberSession demo = LoginSession(server.Host(), "demo", "demo123");
    ASSERT_FALSE(demo.token.empty());
    const std::string friends = WithToken(
        "/vexor/client/GetFrindInfo.asp?action=GetFrindInfo&UserID=" + demo.id, demo.token);
    EXPECT_EQ(Get(server.Host(), friends).substr(0, 2), "@@");
    for (bool crash : {false, true}) {
        if (crash) {
            server.Kill();
        } else {
            ASSERT_EQ(server.Stop(), 0);
        }
        ASSERT_TRUE(server.Restart());
        EXPECT_EQ(Get(server.Host(), friends).substr(0, 2), "@@") << crash;
    }
    for (const std::string& file : {server.DbPath(), server.DbPath() + "-wal"}) {
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find(demo.token), std::string::npos) << file;
    }
    // Ended is ended, also across a restart.
    Get(server.Host(),
        WithToken("/vexor/client/ChatInfo.asp?action=SetOffLineSign&userid=" + demo.id,
                  demo.token));
    ASSERT_EQ(server.Stop(), 0);
    ASSERT_TRUE(server.Restart());
    EXPECT_EQ(Get(server.Host(), friends), "TokenRefused");
}

TEST(BoardSessions, WrongPasswordsSlowDownTheGuesserNotTheOwner) {
    using Throttle = server::LoginThrottle;
    using std::chrono::milliseconds;
    Throttle throttle;
    const Throttle::Clock::time_point t0{};
    for (int i = 0; i < Throttle::kFreeAccountFailures; ++i)
        EXPECT_TRUE(throttle.Begin("DEMO", "10.0.0.1", t0)) << i;  // names ignore letter case
    // The guesser's address pauses for that account; other accounts from it do not, and the
    // owner on an address without failures gets a check at once.
    EXPECT_FALSE(throttle.Begin("demo", "10.0.0.1", t0 + milliseconds(500)));
    EXPECT_TRUE(throttle.Begin("guest2", "10.0.0.1", t0 + milliseconds(500)));
    EXPECT_TRUE(throttle.Begin("demo", "10.0.0.2", t0 + milliseconds(500)));
    // That one failed too: now the account's pause holds for 10.0.0.2 as well, not for a
    // third address.
    EXPECT_FALSE(throttle.Begin("demo", "10.0.0.2", t0 + milliseconds(600)));
    EXPECT_TRUE(throttle.Begin("demo", "10.0.0.3", t0 + milliseconds(600)));
    throttle.Succeeded("demo", "10.0.0.3");  // the owner's right password clears the account
    EXPECT_TRUE(throttle.Begin("demo", "10.0.0.2", t0 + milliseconds(700)));
    throttle.Succeeded("demo", "10.0.0.2");

    // Each further failure on one address doubles its pause, up to the bound.
    EXPECT_TRUE(throttle.Begin("demo", "10.0.0.1", t0 + milliseconds(1000)));
    EXPECT_FALSE(throttle.Begin("demo", "10.0.0.1", t0 + milliseconds(2900)));
    EXPECT_TRUE(throttle.Begin("demo", "10.0.0.1", t0 + milliseconds(3000)));
    EXPECT_FALSE(throttle.Begin("demo", "10.0.0.1", t0 + milliseconds(6999)));
    auto at = t0 + milliseconds(7000);
    for (int i = 0; i < 20; ++i, at += Throttle::kLongestPause)
        ASSERT_TRUE(throttle.Begin("demo", "10.0.0.1", at)) << i;
    at -= Throttle::kLongestPause;  // the last failure
    EXPECT_FALSE(
        throttle.Begin("demo", "10.0.0.1", at + Throttle::kLongestPause - milliseconds(1)));
    EXPECT_TRUE(throttle.Begin("demo", "10.0.0.1", at + Throttle::kLongestPause));

    // One address trying many accounts pauses too, after more tries, for every account.
    Throttle spray;
    for (int i = 0; i < Throttle::kFreeAddressFailures; ++i)
        ASSERT_TRUE(spray.Begin("user" + std::to_string(i), "10.0.0.9", t0));
    EXPECT_FALSE(spray.Begin("someone", "10.0.0.9", t0));
    EXPECT_TRUE(spray.Begin("someone", "10.0.0.8", t0));
    // Failures long past are forgotten.
    EXPECT_TRUE(spray.Begin("someone", "10.0.0.9", t0 + Throttle::kMemory + milliseconds(1)));
}

TEST(BoardSessions, ABurstAtTheEndOfAPauseGetsOneCheck) {
    using Throttle = server::LoginThrottle;
    Throttle throttle;
    const Throttle::Clock::time_point t0{};
    for (int i = 0; i < Throttle::kFreeAccountFailures; ++i) throttle.Begin("demo", "10.0.0.1", t0);
    // 64 attempts at once, the moment the pause ends: the first one counted holds the rest.
    const auto end = t0 + std::chrono::seconds(1);
    std::atomic<int> checked{0};
    std::vector<std::thread> burst;
    for (int i = 0; i < 64; ++i)
        burst.emplace_back([&] { checked += throttle.Begin("demo", "10.0.0.1", end) ? 1 : 0; });
    for (std::thread& t : burst) t.join();
    EXPECT_EQ(checked.load(), 1);
}

TEST(BoardSessions, LoginUpgradesOldDigestsAndPausesGuessing) {
    TestServer server({"--seed", "demo"});
    ASSERT_TRUE(server.Ok());
    const std::string host = server.Host();
    auto hash = [&](const std::string& user) {
        return DbText(server.DbPath(),
                      "SELECT password_hash FROM members WHERE username = '" + user + "'");
    };
    // The seed writes the old form; the first login replaces it, and it still works after.
    EXPECT_EQ(hash("demo").size(), 64u);
    ASSERT_EQ(Login(host, "demo", "demo123").size(), 47u);
    EXPECT_EQ(hash("demo").substr(0, 17), "scrypt$16384$8$1$");
    std::string upgraded = hash("demo");
    EXPECT_EQ(Login(host, "Demo", "DEMO123").size(), 47u);
    EXPECT_EQ(hash("demo"), upgraded);  // not rehashed again
    EXPECT_EQ(Login(host, "demo", "demo124")[0], "PassError");
    EXPECT_EQ(hash("guest2").size(), 64u);  // a wrong password upgrades nothing
    EXPECT_EQ(Login(host, "guest2", "wrong1")[0], "PassError");
    EXPECT_EQ(hash("guest2").size(), 64u);

    // Four more wrong passwords for guest2: now even the right one gets the wrong-password
    // word until the pause is over, while demo logs in as before.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Login(host, "guest2", "wrong" + std::to_string(i))[0], "PassError");
    EXPECT_EQ(Login(host, "guest2", "guest123")[0], "PassError");
    EXPECT_EQ(Login(host, "demo", "demo123").size(), 47u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(Login(host, "guest2", "guest123").size(), 47u);
}

}  // namespace
}  // namespace velkor::test
