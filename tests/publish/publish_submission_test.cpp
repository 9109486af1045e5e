// Sending a notice against a scripted peer: retries on "Error", the reply words and their
// messages, the follow-up after "AddOK", the publishing gate, and the resend schedule with its
// pass.
#include "publish/publish_submission.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/scripted_transport.h"
#include "net/session_refusal.h"
#include "publish/resend_pass.h"

namespace velkor {
namespace {

using testing_support::ScriptedTransport;
using testing_support::SentRequest;

// These are the session fields that travel in a publish request. The 60-second publishInterval is
// what the gate reads.
ServerSession Member() {
    ServerSession s;
    s.userId = 42;
    s.userName = "demo";
    s.company = "上海物流";
    s.qq = "12345";
    s.memGo = 1;
    s.infoClass = 2;
    s.infoNum = 50;
    s.publishInterval = 60;
    return s;
}

// A cargo record as DecidePublish would build it for user 42 in 上海. Only the content varies
// between tests.
PublishRecord Record(std::string content = "上海到宁波 40尺") {
    PublishRecord r;
    r.code = "上海";
    r.startCity = "上海";
    r.content = std::move(content);
    r.flag = "42";
    r.tel = "Tel:021-1";
    r.tel2 = "上海物流  ";
    r.type = "0";
    return r;
}

// Scripts the server. Each Client_AddInfo request takes the next publishReplies entry, GetInfoID
// answers "9001", GetNew answers the text, and anything else gets "Error". Publishes and requested
// pauses are counted.
struct Peer {
    ScriptedTransport transport;
    std::vector<std::string> publishReplies;  // in order; the last one repeats
    size_t publishes = 0;
    std::vector<int> pauses;
    ServerSession session = Member();

    Peer() {
        transport.answer = [this](const SentRequest& r) -> std::string {
            if (r.path.find("action=Client_AddInfo") != std::string::npos) {
                const std::string& reply =
                    publishReplies[std::min(publishes, publishReplies.size() - 1)];
                ++publishes;
                return reply;
            }
            if (r.path.find("action=GetInfoID") != std::string::npos) return "9001";
            if (r.path.find("action=GetNew") != std::string::npos) return "服务器的文本";
            return "Error";
        };
    }
    // The pause callback records each requested wait in milliseconds and returns true. The clock
    // callback returns a fixed string, which later appears as PublishTime.
    PublishContext Context() {
        return PublishContext{transport, "board:8600", session,
                              [this](int ms) {
                                  pauses.push_back(ms);
                                  return true;
                              },
                              [] { return std::string("2026-12-12 9:05:02"); }};
    }
};

TEST(SendPublish, RetriesOnErrorThenFollowsUpAnAcceptedNotice) {
    Peer peer;
    // Three "Error" replies cost three retries, each preceded by a 100 ms pause. The fourth try,
    // "AddOK", is accepted, and the follow-up requests come after the four POSTs.
    peer.publishReplies = {"Error", "Error", "Error", "AddOK"};
    PublishGate gate;
    PublishResult r = SendPublish(peer.Context(), Record(), gate);
    EXPECT_EQ(r.outcome, PublishOutcome::Accepted);
    EXPECT_TRUE(r.message.empty());
    EXPECT_EQ(peer.publishes, 4u);
    EXPECT_EQ(peer.pauses, (std::vector<int>{100, 100, 100}));
    ASSERT_EQ(peer.transport.sent.size(), 6u);
    EXPECT_EQ(peer.transport.sent[0].verb, "POST");
    EXPECT_EQ(peer.transport.sent[4].verb, "GET");
    EXPECT_EQ(r.infoId, "9001");
    EXPECT_EQ(r.resendText, "服务器的文本");
    // The board record combines the follow-up replies with the session's name and MemGo. It is
    // marked not dealt and stamped with the clock string.
    EXPECT_EQ(r.boardRecord.InfoID, "9001");
    EXPECT_EQ(r.boardRecord.Msg_Content, "服务器的文本");
    EXPECT_EQ(r.boardRecord.Msg_UserName, "demo");
    EXPECT_EQ(r.boardRecord.Msg_MemGo, "1");
    EXPECT_EQ(r.boardRecord.DealtFlag, "0");
    EXPECT_EQ(r.boardRecord.PublishTime, "2026-12-12 9:05:02");
}

// Only "Error" is retried, up to four requests in all. Each other word ends the send after one
// request.
TEST(SendPublish, ReplyWordsAndTheirMessages) {
    struct Case {
        const char* reply;
        PublishOutcome outcome;
        std::string_view message;
        size_t requests;
    } cases[] = {
        {"Error", PublishOutcome::Failed, publish_text::kSendFailed, 4},
        {"AddError", PublishOutcome::Duplicate, publish_text::kDuplicate, 1},
        {"AddFull", PublishOutcome::QuotaFull, publish_text::kQuotaFull, 1},
        {"AddDeny", PublishOutcome::Denied, publish_text::kDenied, 1},
        {"TokenRefused", PublishOutcome::Denied, kTokenRefusedMessage, 1},
        {"Whatever", PublishOutcome::OtherReply, "", 1},
    };
    for (const Case& c : cases) {
        Peer peer;
        peer.publishReplies = {c.reply};
        PublishGate gate;
        PublishResult r = SendPublish(peer.Context(), Record(), gate);
        EXPECT_EQ(r.outcome, c.outcome) << c.reply;
        EXPECT_EQ(r.message, c.message) << c.reply;
        EXPECT_EQ(peer.transport.sent.size(), c.requests) << c.reply;
        // Among these replies only the unknown word counts as published. Every refusal and failure
        // does not.
        EXPECT_EQ(r.Published(), c.outcome == PublishOutcome::OtherReply) << c.reply;

        // The silent send shows nothing and reports the reply as it is: a refusal is never
        // taken for a repost.
        Peer silent;
        silent.publishReplies = {c.reply};
        // The silent send takes no gate and sets no message, but it reports the same outcome.
        // ResendRefusalText has text for every outcome in the table, the unknown reply included.
        PublishResult s = SendPublishSilent(silent.Context(), Record());
        EXPECT_TRUE(s.message.empty());
        EXPECT_EQ(s.outcome, c.outcome) << c.reply;
        EXPECT_FALSE(ResendRefusalText(s).empty()) << c.reply;
    }
}

TEST(SendPublish, EveryFieldTravelsEscapedAndEmptyOnesStay) {
    Peer peer;
    peer.publishReplies = {"AddOK"};
    // An empty QQ is still sent as an empty Msg_QQ field, and the token goes last.
    peer.session.qq = "";
    peer.session.sessionToken = "0a1b2c";
    PublishGate gate;
    PublishRecord r = Record("a&b=c 散货");
    SendPublish(peer.Context(), r, gate);
    const std::string& path = peer.transport.sent.at(0).path;
    // & and = are escaped as %26 and %3D, and the space as +. Msg_Type stays 0 despite 散货 in the
    // content, because the record's own type is sent as it is.
    EXPECT_TRUE(
        path.starts_with("/vexor/client/"
                         "SetInfo.asp?action=Client_AddInfo&InfoSign=0&AddSign=NewInfo&Msg_Code=%"
                         "C9%CF%BA%A3&Msg_Type=0&Msg_Content=a%26b%3Dc+%C9%A2%BB%F5&"))
        << path;
    // Msg_OldID is empty for a fresh notice. The resend pass fills it with the original id.
    EXPECT_TRUE(
        path.ends_with("&Msg_QQ=&Msg_UserName=demo&Msg_Class=2&InfoNum=50&Msg_OldID=&Msg_MemGo=1&"
                       "SessionToken=0a1b2c"))
        << path;
}

TEST(PublishGate, IntervalRefusesWithTheWholeIntervalAndReopens) {
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    // The gate takes its time from the lambda, so the test moves now by hand.
    PublishGate gate([&] { return now; });
    Peer peer;
    peer.publishReplies = {"AddOK"};
    EXPECT_EQ(SendPublish(peer.Context(), Record("a"), gate).outcome, PublishOutcome::Accepted);
    now += std::chrono::seconds(59);
    PublishResult refused = SendPublish(peer.Context(), Record("b"), gate);
    EXPECT_EQ(refused.outcome, PublishOutcome::GateClosed);
    // After 59 seconds the refusal names the whole 60-second interval, not the one second left. At
    // 60 seconds the gate opens.
    EXPECT_EQ(refused.message, "您刚刚发布完信息,请 60 秒后发布!");
    now += std::chrono::seconds(1);
    EXPECT_EQ(SendPublish(peer.Context(), Record("c"), gate).outcome, PublishOutcome::Accepted);

    // A send that published nothing does not close the gate: the next try is sent.
    for (const char* reply : {"Error", "AddError", "AddFull", "AddDeny"}) {
        // Sixty seconds first let the earlier accepted send expire. The AddOK at the same instant
        // then shows that the failed send did not close the gate.
        now += std::chrono::seconds(60);
        peer.publishReplies = {reply};
        EXPECT_NE(SendPublish(peer.Context(), Record("e"), gate).outcome,
                  PublishOutcome::GateClosed)
            << reply;
        peer.publishReplies = {"AddOK"};
        EXPECT_EQ(SendPublish(peer.Context(), Record("f"), gate).outcome, PublishOutcome::Accepted)
            << reply;
    }

    // An interval of 0 never closes the gate.
    peer.session.publishInterval = 0;
    // All three sends happen at the same instant just after an accepted one. The interval is read
    // from the session on each send.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(SendPublish(peer.Context(), Record("d"), gate).outcome, PublishOutcome::Accepted);
    }
}

// A resend entry with its id and text, cargo type and the member's flag.
ResendSlot Slot(std::string infoId, std::string text) {
    ResendSlot s;
    s.infoId = std::move(infoId);
    s.resendText = std::move(text);
    s.type = "0";
    s.flag = "42";
    return s;
}

TEST(ResendSchedule, RegistrationRules) {
    ResendSchedule schedule;
    // Before any choice, the schedule offers every 3 minutes, 3 times.
    EXPECT_EQ(schedule.NextInterval(), 3);
    EXPECT_EQ(schedule.NextCount(), 3);
    // An interval of 0 means the member did not ask for resending, so nothing is added.
    schedule.SetNextChoice(0, 5);
    EXPECT_EQ(schedule.Register(Slot("1", "a")), ResendSchedule::Registration::NotAsked);
    schedule.SetNextChoice(5, 2);
    EXPECT_EQ(schedule.Register(Slot("1", "a")), ResendSchedule::Registration::Added);
    // A duplicate is judged by text: a new id with the same text "a" is refused.
    EXPECT_EQ(schedule.Register(Slot("2", "a")), ResendSchedule::Registration::Duplicate);
    // Slot "1" already exists, so ids 2 to kSlots fill the schedule exactly, each with its own
    // text.
    for (int i = 2; i <= ResendSchedule::kSlots; ++i) {
        ASSERT_EQ(schedule.Register(Slot(std::to_string(i), "t" + std::to_string(i))),
                  ResendSchedule::Registration::Added);
    }
    EXPECT_EQ(schedule.Register(Slot("x", "new")), ResendSchedule::Registration::Full);
    // The first slot keeps the choice made when it was registered: 5 minutes, 2 times.
    EXPECT_EQ(schedule.Slots().front().interval, 5);
    EXPECT_EQ(schedule.Slots().front().remaining, 2);
}

TEST(ResendPass, RepostsEveryIntervalCountingOnlyWhatTheServerTook) {
    ResendSchedule schedule;
    schedule.SetNextChoice(5, 3);
    PublishResult first;
    first.outcome = PublishOutcome::Accepted;
    first.infoId = "7";
    first.resendText = "重发文本";
    PublishRecord published;
    published.type = "0";
    published.flag = "42";
    // ResendSlotFor takes the id 7 and the server's resend text from the accepted result.
    ASSERT_EQ(schedule.Register(ResendSlotFor(published, first)),
              ResendSchedule::Registration::Added);
    Peer peer;
    std::vector<std::string> accepted;
    ResendPass pass(schedule, [&](const PublishRecord& record, const PublishResult& result) {
        accepted.push_back(record.content + "/" + result.infoId);
    });
    std::vector<int64_t> sentAt;
    // Each TryRun is one minute. The first send is at minute 5 and is due again at 10. The "Error"
    // there is retried at 11 and counted, so the next is due at 16. The refusal at 16 waits a full
    // interval, and minute 21 takes the last count: 5, 11, 21.
    for (int minute = 1; minute <= 25; ++minute) {
        size_t before = peer.publishes;
        // Minute 10 gets no answer: the slot goes again at minute 11. Minute 16 is refused:
        // not counted, said why, tried again an interval later.
        peer.publishReplies = {minute == 10 ? "Error" : minute == 16 ? "AddError" : "AddOK"};
        ASSERT_TRUE(pass.TryRun(peer.Context()));
        // Minutes without a new publish, and the two uncounted tries, are left out of sentAt.
        if (peer.publishes > before && minute != 10 && minute != 16)
            sentAt.push_back(schedule.Minute());
        if (minute == 16) {
            EXPECT_EQ(schedule.Slots().front().remaining, 1);
            EXPECT_EQ(schedule.Slots().front().lastRefusal, "服务器拒绝：相同信息不能重复发布");
        }
    }
    EXPECT_EQ(sentAt, (std::vector<int64_t>{5, 11, 21}));
    EXPECT_EQ(schedule.Slots().front().remaining, 0);
    // An accepted repost clears the earlier refusal text.
    EXPECT_TRUE(schedule.Slots().front().lastRefusal.empty());
    // Every try is a repost of the member's own notice.
    for (const SentRequest& r : peer.transport.sent) {
        // Msg_OldID stays 7 on every repost, even though the reposts were given id 9001.
        if (r.path.find("Client_AddInfo") != std::string::npos)
            EXPECT_NE(r.path.find("&Msg_OldID=7&"), std::string::npos) << r.path;
    }
    EXPECT_EQ(accepted.size(), 3u);
    // The reposted record carries the resend text, and the result carries the new id from the
    // peer.
    EXPECT_EQ(accepted.front(), "重发文本/9001");
    // The first pause is the pass's own wait before sending, not the 100 ms retry pause.
    EXPECT_EQ(peer.pauses.front(), ResendPass::kPauseBeforeSendMs);

    // Removing the only slot empties the schedule and starts the minutes again.
    EXPECT_TRUE(schedule.Remove("7"));
    // Removing the last slot resets Minute to 0. A second removal of the same id finds nothing.
    EXPECT_EQ(schedule.Minute(), 0);
    EXPECT_FALSE(schedule.Remove("7"));
}

}  // namespace
}  // namespace velkor
