/*
 * Tests the login path against scripted and hanging transports: how Login reads the server's reply
 * words and fields and how often it retries, and how a guest is entered. It also covers how
 * RunLoginChecks runs probe rounds, captions and the update check, and how a deadline or a quit
 * ends both the checks and the login. The last tests cover the helpers used after login for the
 * session host, the window title and the display flags. The pause lists recorded by
 * RecordingSleeper pin down the exact retry rhythm.
 */
#include "app/login_flow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "scripted_transport.h"
#include "support/temp_dir.h"

namespace velkor {
namespace {

using testing_support::RecordingSleeper;
using testing_support::ScriptedTransport;
using testing_support::SentRequest;

TEST(Login, ReplyWordsAndTheirMessages) {
    // A known word maps to its own message, and matching is exact, so "passerror" falls to the
    // general failure. Field lists are split at "@@@@@": an empty phone slot is refused, and the
    // same list with "0755" there succeeds.
    struct Case {
        std::string reply;
        bool ok;
        std::string_view message;
    } cases[] = {
        {"NotGoInSign", false, login_text::kNotGoInSign},
        {"UserOrPassError", false, login_text::kUserOrPassError},
        {"PassError", false, login_text::kPassError},
        {"passerror", false, login_text::kLoginFailed},  // words are exact: not a field list
        {"x@@@@@1@@@@@a@@@@@b@@@@@c@@@@@@@@@@", false, login_text::kEmptyPhone},
        {"x@@@@@1@@@@@a@@@@@b@@@@@c@@@@@0755@@@@@", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        ScriptedTransport transport;
        // Each case answers every request with its own reply.
        transport.answer = [&](const SentRequest&) { return c.reply; };
        RecordingSleeper sleeper;
        ServerSession session;
        session.SetCredentials("demo", "demo123");
        LoginResult r = Login(transport, "h:1", session, sleeper);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.message, c.message);
        ASSERT_EQ(transport.sent.size(), 1u);  // a reply word is final, never retried
    }
}

TEST(Login, RetriesOnErrorOrEmptyElevenTimesInAll) {
    for (bool recovers : {false, true}) {
        ScriptedTransport transport;
        int calls = 0;
        transport.answer = [&](const SentRequest&) -> std::string {
            ++calls;
            // The 11th call succeeds only when recovers is set; its second field "5" becomes the
            // user id.
            if (recovers && calls == 11) return "x@@@@@5@@@@@";
            // Odd calls answer "Error" and even calls an empty reply; both count as failures and
            // are retried.
            return calls % 2 ? "Error" : "";
        };
        RecordingSleeper sleeper;
        ServerSession session;
        session.SetCredentials("张 三&x", "p=1");
        LoginResult r = Login(transport, "h:1", session, sleeper);
        EXPECT_EQ(r.ok, recovers);
        EXPECT_EQ(r.message, recovers ? "" : login_text::kLoginFailed);
        // Eleven requests with ten pauses of 10 between them, whether or not the last one
        // succeeds.
        EXPECT_EQ(calls, 11);
        EXPECT_EQ(sleeper.pauses, std::vector<int>(10, 10));
        EXPECT_EQ(transport.sent[0].verb, "POST");
        EXPECT_EQ(transport.sent[0].host, "h:1");
        // The credentials go in the query: a space becomes '+', '&' becomes %26, '=' becomes %3D,
        // and non-ASCII characters are sent as percent-encoded bytes.
        EXPECT_EQ(transport.sent[0].path,
                  "/vexor/client/client_login.asp?action=Login_Client&loginSign=0"
                  "&username=%D5%C5+%C8%FD%26x&password=p%3D1");
        if (recovers) {
            EXPECT_EQ(session.userId, 5);
        }
    }
}

TEST(Login, GuestGetsFixedValuesWithoutRequest) {
    ServerSession session;
    // The values set first show that EnterAsGuest overwrites them.
    session.userId = 77;
    session.publishAllowed = 1;
    session.phone = "123";
    EnterAsGuest(session);
    EXPECT_TRUE(session.isGuest);
    EXPECT_EQ(session.userId, 0);
    EXPECT_EQ(session.publishAllowed, 0);
    EXPECT_EQ(session.publishTypeLimit, 0);
    EXPECT_EQ(session.phone, "");
    EXPECT_EQ(session.city, "深圳");
    EXPECT_EQ(session.province, "广东省");
}

// Probe rounds: which captions the dialog shows, and when the update check runs.
TEST(LoginChecks, ProbeRoundsAndUpdateCheck) {
    // Each failed round except the last adds a failure caption and two pauses of 1000. A third
    // failed round ends the checks with NetworkFailed, with no failure caption and no pause after
    // it.
    struct Case {
        int answeringRound;  // 0: never
        bool updateStarts;
        LoginCheck result;
        std::vector<std::string> captions;
        std::vector<int> pauses;
    } cases[] = {
        {1, false, LoginCheck::Ready, {"正在检测网络...", "正在检测新版本..."}, {}},
        {3,
         false,
         LoginCheck::Ready,
         {"正在检测网络...", "连接网络失败...", "正在检测网络...", "连接网络失败...",
          "正在检测网络...", "正在检测新版本..."},
         {1000, 1000, 1000, 1000}},
        {0,
         false,
         LoginCheck::NetworkFailed,
         {"正在检测网络...", "连接网络失败...", "正在检测网络...", "连接网络失败...",
          "正在检测网络..."},
         {1000, 1000, 1000, 1000}},
        {1, true, LoginCheck::UpdateStarted, {"正在检测网络...", "正在检测新版本..."}, {}},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        SettingsStore settings(dir.File("Cfg.dat"));
        ScriptedTransport transport;
        int round = 0;
        transport.answer = [&](const SentRequest&) -> std::string { return "Error"; };
        HostSelector hosts(transport, settings, {"a:1", "b:2"},
                           {.networkPresent = {},
                            .randomBelow =
                                [&](int) {
                                    // randomBelow is called once at the start of each round, so
                                    // counting its calls counts rounds; on the answering round the
                                    // transport is switched before that round's first probe.
                                    ++round;
                                    if (round == c.answeringRound) {
                                        transport.answer = [](const SentRequest&) {
                                            return std::string("TestOK");
                                        };
                                    }
                                    return 0;
                                },
                            .noNetwork = {}});
        RecordingSleeper sleeper;
        std::vector<std::string> captions;
        int updateChecks = 0;
        LoginCheck r = RunLoginChecks(
            hosts, sleeper, [&](std::string_view t) { captions.emplace_back(t); },
            [&] {
                ++updateChecks;
                return c.updateStarts;
            });
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(captions, c.captions);
        EXPECT_EQ(sleeper.pauses, c.pauses);
        // The update check runs once a host answers, and never after NetworkFailed.
        EXPECT_EQ(updateChecks, c.result == LoginCheck::NetworkFailed ? 0 : 1);
        // Each failed round probes both hosts.
        EXPECT_EQ(transport.sent.size(), c.answeringRound ? 2u * c.answeringRound - 1 : 6u);
    }
}

// A peer that accepts and never answers: each request waits until it is aborted.
class HungTransport : public Transport {
  public:
    // Each request blocks until AbortInFlight is called after it started, then returns the error
    // reply.
    std::string Request(std::string_view, std::string_view, std::string_view path,
                        ReplyMode) override {
        std::unique_lock lock(mutex_);
        paths.emplace_back(path);
        // The abort count taken at the start means only a later abort releases this request.
        const int generation = aborts_;
        wake_.wait(lock, [&] { return aborts_ != generation; });
        return std::string(kErrorReply);
    }
    void AbortInFlight() {
        std::lock_guard lock(mutex_);
        ++aborts_;
        wake_.notify_all();
    }
    std::vector<std::string> Paths() {
        std::lock_guard lock(mutex_);
        return paths;
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    int aborts_ = 0;
    // Path of every request received, read through Paths() under the lock.
    std::vector<std::string> paths;
};

// The whole probe and the whole login end at their deadlines, however many attempts the
// retry counts would still allow; the request in flight is cut short.
TEST(Deadlines, AHungPeerEndsTheProbeAndTheLoginInTime) {
    using namespace std::chrono;
    test::TempDir dir;
    SettingsStore settings(dir.File("Cfg.dat"));
    HungTransport transport;
    HostSelector hosts(transport, settings, {"a:1", "b:2"},
                       {.networkPresent = {}, .randomBelow = {}, .noNetwork = {}});
    RecordingSleeper sleeper;
    std::vector<std::string> captions;
    int updateChecks = 0;
    auto start = steady_clock::now();
    // The deadline covers the whole check run; abortInFlight is what releases the probe that
    // hangs.
    LoginCheck r = RunLoginChecks(
        hosts, sleeper, [&](std::string_view t) { captions.emplace_back(t); },
        [&] { return ++updateChecks, false; },
        {.deadline = milliseconds(300),
         .abortInFlight = [&] { transport.AbortInFlight(); },
         .quitting = {}});
    auto took = steady_clock::now() - start;
    EXPECT_EQ(r, LoginCheck::NetworkFailed);
    // Ending between 300 and 2000 shows that the deadline ended the run, not the retry counts.
    EXPECT_GE(took, milliseconds(300));
    EXPECT_LT(took, milliseconds(2000));
    EXPECT_EQ(transport.Paths().size(), 1u);  // no probe starts after the deadline
    EXPECT_EQ(captions, std::vector<std::string>{"正在检测网络..."});
    // No host answered, so the update check never ran.
    EXPECT_EQ(updateChecks, 0);

    ServerSession session;
    session.SetCredentials("demo", "demo123");
    start = steady_clock::now();
    LoginResult result;
    {
        // RunDeadline calls the abort once 300 has passed, and Login's stop predicate asks it
        // whether that time is up.
        RunDeadline deadline(milliseconds(300), [&] { transport.AbortInFlight(); });
        result = Login(transport, "a:1", session, sleeper, [&] { return deadline.Expired(); });
    }
    took = steady_clock::now() - start;
    EXPECT_FALSE(result.ok);
    // A login cut short reports the general failure message.
    EXPECT_EQ(result.message, login_text::kLoginFailed);
    EXPECT_LT(took, milliseconds(2000));
    EXPECT_EQ(transport.Paths().size(), 2u);  // one login request, cut short
}

TEST(Deadlines, AQuitEndsTheChecksAndTheAttemptsAtOnce) {
    test::TempDir dir;
    SettingsStore settings(dir.File("Cfg.dat"));
    ScriptedTransport transport;
    bool quitting = false;
    transport.answer = [&](const SentRequest&) {
        quitting = true;  // the quit comes while the first request is out
        return std::string(kErrorReply);
    };
    HostSelector hosts(transport, settings, {"a:1", "b:2"},
                       {.networkPresent = {}, .randomBelow = {}, .noNetwork = {}});
    RecordingSleeper sleeper;
    LoginCheck r = RunLoginChecks(
        hosts, sleeper, [](std::string_view) {}, [] { return false; },
        {.deadline = std::chrono::seconds(20), .abortInFlight = {}, .quitting = [&] {
             return quitting;
         }});
    // The quit is seen right after the first request, so the checks stop with Stopped before a
    // second probe or any pause.
    EXPECT_EQ(r, LoginCheck::Stopped);
    EXPECT_EQ(transport.sent.size(), 1u);
    EXPECT_TRUE(sleeper.pauses.empty());

    // Reset so that Login starts unquit; the answer sets it again on the first login request, so
    // no retry or pause follows.
    quitting = false;
    transport.sent.clear();
    ServerSession session;
    session.SetCredentials("demo", "demo123");
    LoginResult result = Login(transport, "a:1", session, sleeper, [&] { return quitting; });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(transport.sent.size(), 1u);
    EXPECT_TRUE(sleeper.pauses.empty());
}

// Without a local network the message shows once and the checks end: no further probe, no
// second round.
TEST(LoginChecks, NoNetworkEndsTheChecksWithOneMessage) {
    test::TempDir dir;
    SettingsStore settings(dir.File("Cfg.dat"));
    ScriptedTransport transport;
    int messages = 0;
    HostSelector hosts(transport, settings, {"a:1", "b:2"},
                       {.networkPresent = [](std::string_view) { return false; },
                        .randomBelow = {},
                        .noNetwork = [&] { ++messages; }});
    RecordingSleeper sleeper;
    LoginCheck r = RunLoginChecks(
        hosts, sleeper, [](std::string_view) {}, [] { return false; });
    // The network check fails, so NoNetwork is returned with no request and no pause.
    EXPECT_EQ(r, LoginCheck::NoNetwork);
    EXPECT_EQ(messages, 1);
    EXPECT_TRUE(sleeper.pauses.empty());
    EXPECT_TRUE(transport.sent.empty());
    // A later selection (a board worker) neither probes nor shows the message again.
    EXPECT_FALSE(hosts.SelectServerHost());
    EXPECT_EQ(messages, 1);
}

TEST(AfterLogin, HostCopyTitleAndDisplayFlags) {
    RecordingSleeper sleeper;
    std::vector<std::string> hosts = {"Error", "Error", "Error", "late:1"};
    size_t next = 0;
    // CopySessionHost reads the host up to three times while it gets "Error", pausing 500 between
    // reads: three reads, two pauses, and "late:1" is never reached.
    EXPECT_EQ(CopySessionHost([&] { return hosts[next++]; }, sleeper), "Error");
    EXPECT_EQ(next, 3u);  // three copies at most
    EXPECT_EQ(sleeper.pauses, (std::vector<int>{500, 500}));
    // A good first read is returned at once.
    EXPECT_EQ(CopySessionHost([] { return std::string("h:1"); }, sleeper), "h:1");

    ServerSession s;
    // Without a title name and contact the default title is used; with both set, they make up the
    // title, joined by a full-width space and the service-line label.
    EXPECT_EQ(MainWindowTitle(s), "Velkor　www.velkor.example　客服电话：400-000-0000");
    s.titleName = "深圳物流信息网";
    s.titleContact = "0755-12345678";
    EXPECT_EQ(MainWindowTitle(s), "深圳物流信息网　客服电话：0755-12345678");
}

TEST(AfterLogin, DisplayFlagsOnlySwitchOnAndHideContactsForGuestOrLock) {
    test::TempDir dir;
    SettingsStore settings(dir.File("Cfg.dat"));

    // Fresh settings turn both phone columns on and the rest off, with contacts shown.
    DisplayFlags fresh = LoadDisplayFlags(settings, false);
    EXPECT_FALSE(fresh.showType);
    EXPECT_TRUE(fresh.showTel);
    EXPECT_FALSE(fresh.showQQ);
    EXPECT_FALSE(fresh.showCode);
    EXPECT_TRUE(fresh.showTel2);
    EXPECT_FALSE(fresh.contactHidden);

    // "0" never switches a column off; "1" switches one on.
    settings.WriteSetting(settings::kInfoTel, "0");
    settings.WriteSetting(settings::kInfoTel2, "0");
    settings.WriteSetting(settings::kInfoQQ, "1");
    settings.WriteSetting(settings::kInfoType, "1");
    // Only "1" switches a column on, so "yes" leaves the code column off.
    settings.WriteSetting(settings::kInfoCode, "yes");
    DisplayFlags member = LoadDisplayFlags(settings, false);
    EXPECT_TRUE(member.showTel);
    EXPECT_TRUE(member.showTel2);
    EXPECT_TRUE(member.showQQ);
    EXPECT_TRUE(member.showType);
    EXPECT_FALSE(member.showCode);

    // A guest hides the contacts: both phones and QQ go off, while the type column keeps its
    // setting.
    DisplayFlags guest = LoadDisplayFlags(settings, true);
    EXPECT_TRUE(guest.contactHidden);
    EXPECT_FALSE(guest.showTel || guest.showQQ || guest.showTel2);
    EXPECT_TRUE(guest.showType);

    // kPwd set to "1" hides the contacts for a member just as for a guest.
    settings.WriteSetting(settings::kPwd, "1");
    DisplayFlags locked = LoadDisplayFlags(settings, false);
    EXPECT_TRUE(locked.contactHidden);
    EXPECT_FALSE(locked.showTel || locked.showQQ || locked.showTel2);
}

}  // namespace
}  // namespace velkor
