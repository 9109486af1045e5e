// The session's transport against a scripted server: a refused token is renewed by one
// silent login and the action repeated with the new token; actions refused together share
// that login; a refused login ends the session once and for all (until the member logs in
// again), and nothing is ever tried twice. The connection watch follows the answers.
#include "app/session_transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "net/request_paths.h"
#include "scripted_transport.h"

namespace velkor {
namespace {

using testing_support::RecordingSleeper;

// A login reply: member 7 with a telephone and the token in field 33.
std::string LoginReply(const std::string& token) {
    std::string reply = "x";
    for (int pos = 1; pos <= kLoginFieldCount; ++pos) {
        reply += "@@@@@";
        if (pos == 1) reply += "7";
        if (pos == 5) reply += "021-1";
        if (pos == kLoginSessionToken) reply += token;
    }
    return reply + "@@@@@";
}

// A server whose sessions are "t1", "t2", ...: it accepts only the newest, hands out the
// next one at each login (or answers the login with loginReply when that is set), and
// answers a member action with "OK:" and the token it carried.
class SessionServer : public Transport {
  public:
    std::string Request(std::string_view verb, std::string_view, std::string_view path,
                        ReplyMode) override {
        std::unique_lock lock(mutex_);
        const std::string p(path);
        if (p.find(script::kLogin) == 0) {
            ++logins;
            loginPaths.push_back(p);
            if (!loginReply.empty()) return loginReply;
            live = "t" + std::to_string(logins + 1);
            return LoginReply(live);
        }
        ++actions;
        (void)verb;
        const size_t at = p.find("SessionToken=");
        const std::string token = at == std::string::npos ? "" : p.substr(at + 13);
        if (at == std::string::npos) return "OK:-";
        if (token != live || refuseEverything) {
            // Refused actions wait until `together` of them came, so that they are refused
            // at one moment.
            ++refusedNow;
            arrived_.notify_all();
            arrived_.wait_for(lock, std::chrono::seconds(5),
                              [&] { return refusedNow >= together; });
            return "TokenRefused";
        }
        return "OK:" + token;
    }

    std::string live = "t1";
    std::string loginReply;  // when set, every login gets it
    bool refuseEverything = false;
    int together = 0;
    int refusedNow = 0;
    int logins = 0;
    int actions = 0;
    std::vector<std::string> loginPaths;

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
};

class Events : public SessionEvents, public ConnectionListener {
  public:
    void SessionRenewed(const std::string& token) override {
        std::lock_guard lock(mutex);
        renewed.push_back(token);
    }
    void SessionRefused(const std::string& message) override {
        std::lock_guard lock(mutex);
        refused.push_back(message);
    }
    void ConnectionChanged(bool interrupted, std::chrono::system_clock::time_point) override {
        std::lock_guard lock(mutex);
        changes.push_back(interrupted);
    }
    std::mutex mutex;
    std::vector<std::string> renewed, refused;
    std::vector<bool> changes;
};

const std::string kAction = "/vexor/client/ChatInfo.asp?action=AddOnLineSign&userid=7";

class SessionTransportTest : public ::testing::Test {
  protected:
    SessionTransportTest() : http_(server_, sleeper_, events_, events_) {
        http_.Begin("abcdefghij0123456789", "pass word", "t1");
    }
    // The action as a module built it at the login: with the first token.
    std::string Act() { return http_.Request("GET", "h:1", WithSessionToken(kAction, "t1")); }

    SessionServer server_;
    RecordingSleeper sleeper_;
    Events events_;
    SessionTransport http_;
};

TEST_F(SessionTransportTest, ALostSessionIsRenewedOnceAndTheActionRepeated) {
    EXPECT_EQ(Act(), "OK:t1");
    server_.live = "gone";  // the server forgot the session
    EXPECT_EQ(Act(), "OK:t2");
    EXPECT_EQ(server_.logins, 1);
    // The login carries the session's credentials, all 20 characters of the name.
    EXPECT_EQ(server_.loginPaths[0], LoginRequestPath("abcdefghij0123456789", "pass word"));
    EXPECT_EQ(events_.renewed, std::vector<std::string>{"t2"});
    EXPECT_TRUE(events_.refused.empty());
    // Later actions built with the old token go out with the new one, with no further login.
    EXPECT_EQ(Act(), "OK:t2");
    EXPECT_EQ(server_.logins, 1);
    EXPECT_EQ(http_.Renewals(), 1);
    // Requests without a token pass as they are.
    EXPECT_EQ(http_.Request("GET", "h:1", "/vexor/client/GetNums.asp"), "OK:-");
}

TEST_F(SessionTransportTest, ActionsRefusedTogetherShareOneLogin) {
    server_.live = "gone";
    server_.together = 6;
    std::vector<std::thread> threads;
    std::vector<std::string> replies(6);
    for (int i = 0; i < 6; ++i) threads.emplace_back([&, i] { replies[i] = Act(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(server_.logins, 1);
    for (const std::string& reply : replies) EXPECT_EQ(reply, "OK:t2");
    EXPECT_EQ(events_.renewed.size(), 1u);
}

// A refused renewal (a password changed elsewhere, an account closed) ends the session: said
// once, and later actions are refused at once, without a request and without a login.
TEST_F(SessionTransportTest, ARefusedRenewalEndsTheSessionOnce) {
    struct Case {
        const char* loginReply;
        std::string_view message;
    } cases[] = {
        {"PassError", login_text::kPassError},
        {"UserOrPassError", login_text::kUserOrPassError},
        {"NotGoInSign", login_text::kNotGoInSign},
        {"x@@@@@7@@@@@a@@@@@b@@@@@c@@@@@@@@@@", login_text::kEmptyPhone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loginReply);
        SessionServer server;
        Events events;
        SessionTransport http(server, sleeper_, events, events);
        http.Begin("demo", "old", "t1");
        server.live = "gone";
        server.loginReply = c.loginReply;
        server.together = 3;
        std::vector<std::thread> threads;
        for (int i = 0; i < 3; ++i) {
            threads.emplace_back([&] {
                EXPECT_EQ(http.Request("GET", "h:1", WithSessionToken(kAction, "t1")),
                          "TokenRefused");
            });
        }
        for (auto& t : threads) t.join();
        EXPECT_EQ(server.logins, 1);
        EXPECT_EQ(events.refused, std::vector<std::string>{std::string(c.message)});
        EXPECT_TRUE(http.Refused());
        const int actions = server.actions;
        EXPECT_EQ(http.Request("GET", "h:1", WithSessionToken(kAction, "t1")), "TokenRefused");
        EXPECT_EQ(server.actions, actions);
        EXPECT_EQ(server.logins, 1);
        EXPECT_EQ(events.refused.size(), 1u);

        // The member logs in again (the dialog): the session goes on with the new token.
        server.loginReply.clear();
        EXPECT_TRUE(http.LogInAgain("h:1", "new").ok);
        EXPECT_FALSE(http.Refused());
        EXPECT_EQ(server.loginPaths.back(), LoginRequestPath("demo", "new"));
        EXPECT_EQ(http.Request("GET", "h:1", WithSessionToken(kAction, "t1")), "OK:t3");
        EXPECT_EQ(events.renewed, std::vector<std::string>{"t3"});
    }
}

TEST_F(SessionTransportTest, NoRoundAfterTheFirst) {
    // A login without an answer: the action fails like an unanswered one, the session is not
    // ended, and the next action may try again.
    server_.live = "gone";
    server_.loginReply = "Error";
    EXPECT_EQ(Act(), "Error");
    EXPECT_FALSE(http_.Refused());
    EXPECT_TRUE(events_.refused.empty());
    EXPECT_EQ(server_.logins, kLoginAttempts);  // the login's own retries, then no more
    server_.loginReply.clear();
    const std::string renewed = Act();
    EXPECT_EQ(renewed, "OK:t" + std::to_string(server_.logins + 1));

    // A token that is refused right after it was handed out: no second login, the end.
    server_.refuseEverything = true;
    const int logins = server_.logins;
    EXPECT_EQ(Act(), "TokenRefused");
    EXPECT_EQ(server_.logins, logins + 1);
    EXPECT_TRUE(http_.Refused());
    EXPECT_EQ(events_.refused.size(), 1u);
}

TEST_F(SessionTransportTest, LeavingAndGuestsRenewNothing) {
    http_.StopRenewing();
    server_.live = "gone";
    EXPECT_EQ(Act(), "TokenRefused");
    EXPECT_EQ(server_.logins, 0);
    EXPECT_TRUE(events_.refused.empty());

    // A guest's session: paths go out as built.
    http_.Begin("", "", "");
    EXPECT_EQ(http_.Request("GET", "h:1", WithSessionToken(kAction, "x")), "TokenRefused");
    EXPECT_EQ(server_.logins, 0);
}

TEST(ConnectionWatch, InterruptedUntilTheNextAnswer) {
    Events events;
    ConnectionWatch watch(events);
    using std::chrono::seconds;
    const auto t0 = std::chrono::steady_clock::time_point{} + seconds(100);
    const auto wall = std::chrono::system_clock::time_point{} + seconds(1'700'000'000);
    watch.Report(PeerReach::Answered, t0, t0 + seconds(1), wall);
    EXPECT_FALSE(watch.Interrupted());
    // A slow request that went out before that answer tells nothing of now; a cut one neither.
    watch.Report(PeerReach::Unreachable, t0 - seconds(30), t0 + seconds(2), wall);
    watch.Report(PeerReach::CutShort, t0 + seconds(3), t0 + seconds(3), wall);
    EXPECT_TRUE(events.changes.empty());
    watch.Report(PeerReach::Unreachable, t0 + seconds(4), t0 + seconds(4), wall + seconds(4));
    watch.Report(PeerReach::Unreachable, t0 + seconds(5), t0 + seconds(5), wall + seconds(5));
    EXPECT_TRUE(watch.Interrupted());
    EXPECT_EQ(watch.LastAnswer(), wall);
    watch.Report(PeerReach::Answered, t0 + seconds(9), t0 + seconds(9), wall + seconds(9));
    EXPECT_FALSE(watch.Interrupted());
    EXPECT_EQ(events.changes, (std::vector<bool>{true, false}));

    EXPECT_EQ(ConnectionStateText(false, wall), kConnectedText);
    EXPECT_EQ(ConnectionStateText(true, {}), kInterruptedText);
    const std::string interrupted = ConnectionStateText(true, wall);
    EXPECT_EQ(interrupted.rfind(kInterruptedText, 0), 0u);
    EXPECT_NE(interrupted.find("最后更新 "), std::string::npos);
}

}  // namespace
}  // namespace velkor
