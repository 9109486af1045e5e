// Collections, friends, presence and chat on the board server.

#include <gtest/gtest.h>

#include "server/board_db.h"
#include "server/board_requests.h"
#include "support/test_server.h"

namespace velkor::test {
namespace {

// Fixture: starts a server seeded with demo, then logs in demo and guest2 before each test. It
// keeps their ids and session tokens so tests can act as either member.
class BoardContacts : public ::testing::Test {
  protected:
    void SetUp() override {
        // ASSERT in SetUp ends the test before any login when the server failed to start.
        ASSERT_TRUE(server_.Ok());
        MemberSession demo = LoginSession(Host(), "demo", "demo123");
        MemberSession guest2 = LoginSession(Host(), "guest2", "guest123");
        demo_ = demo.id;
        guest2_ = guest2.id;
        demoToken_ = demo.token;
        guest2Token_ = guest2.token;
    }
    std::string Host() const { return server_.Host(); }
    // A chat action with the session of the member it acts for.
    std::string Chat(const std::string& query, const std::string& token) {
        // WithToken attaches the acting member's session. An empty token stands for a request with
        // no session.
        return Get(Host(), WithToken("/vexor/client/ChatInfo.asp?action=" + query, token));
    }

    // The server is built with the fixture object, before SetUp runs.
    TestServer server_{{"--seed", "demo"}};
    std::string demo_, guest2_, demoToken_, guest2Token_;
};

TEST_F(BoardContacts, CollectAndCancelAnswerTheirWords) {
    std::string collect = "/vexor/client/GetCollectInfo.asp?action=SetCollectSign&InfoID=";
    std::string cancel = "/vexor/client/GetCollectInfo.asp?action=CancelCollectSign&InfoID=";
    // The collect actions take the member as Msg_Flag, wrapped as "B<id>E", plus SessionToken,
    // added by hand here.
    std::string token = "&Msg_Flag=B" + guest2_ + "E&SessionToken=" + guest2Token_;
    // Info 7 can be collected once: a repeat, or an id with no notice, answers SetError.
    // Cancelling works once, then answers SetCancelError.
    EXPECT_EQ(Post(Host(), collect + "7" + token), "SetOK");
    EXPECT_EQ(Post(Host(), collect + "7" + token), "SetError");
    EXPECT_EQ(Post(Host(), collect + "99999999" + token), "SetError");
    EXPECT_EQ(Post(Host(), cancel + "7" + token), "SetCancelOK");
    EXPECT_EQ(Post(Host(), cancel + "7" + token), "SetCancelError");
}

TEST_F(BoardContacts, FriendsListAddAndDelete) {
    std::string list =
        WithToken("/vexor/client/GetFrindInfo.asp?action=GetFrindInfo&UserID=" + demo_, demoToken_);
    // demo starts with five friends. Each record has five fields: two non-empty and a positive
    // number last.
    auto friends = Records(Get(Host(), list), false);
    ASSERT_EQ(friends.size(), 5u);
    for (const auto& f : friends) {
        auto fields = Fields(f);
        ASSERT_EQ(fields.size(), 5u) << f;
        EXPECT_FALSE(fields[0].empty());
        EXPECT_FALSE(fields[1].empty());
        EXPECT_GT(std::stoll(fields[4]), 0);
    }

    std::string add =
        WithToken("/vexor/client/GetFrindInfo.asp?action=AddFrindInfo&Msg_Company=" +
                      Esc("深圳鑫海物流有限公司") + "&Msg_QQ=&Msg_NetPhone=&Msg_Flag=" + guest2_ +
                      "&UserID=" + demo_,
                  demoToken_);
    std::string reply = Post(Host(), add);
    // The 7-character prefix "AddOK||" is followed by the new entry's id.
    ASSERT_EQ(reply.substr(0, 7), "AddOK||");
    std::string entry = reply.substr(7);
    EXPECT_GT(std::stoll(entry), 0);
    auto after = Records(Get(Host(), list), false);
    ASSERT_EQ(after.size(), 6u);
    // The new entry is appended last as id, company, empty QQ, empty net phone and the friend's
    // member id.
    EXPECT_EQ(after.back(), entry + "||深圳鑫海物流有限公司||||||" + guest2_);

    // A friend already listed, oneself, or a member that does not exist cannot be added.
    EXPECT_EQ(Post(Host(), add), "AddError");  // already a friend
    std::string addA =
        "/vexor/client/GetFrindInfo.asp?action=AddFrindInfo&Msg_Company=a&"
        "Msg_QQ=&Msg_NetPhone=&Msg_Flag=";
    EXPECT_EQ(Post(Host(), WithToken(addA + demo_ + "&UserID=" + demo_, demoToken_)),
              "AddError");  // oneself
    EXPECT_EQ(Post(Host(), WithToken(addA + "99999&UserID=" + demo_, demoToken_)),
              "AddError");  // no such member

    // An entry is deleted from its owner's list only.
    std::string del = "/vexor/client/GetFrindInfo.asp?action=DelFrindInfo&UserID=" + entry;
    EXPECT_EQ(Get(Host(), WithToken(del, guest2Token_)), "DelError");
    EXPECT_EQ(Get(Host(), WithToken(del, demoToken_)), "DelOK");
    EXPECT_EQ(Get(Host(), WithToken(del, demoToken_)), "DelError");
    // After the delete the list matches the seeded one exactly.
    EXPECT_EQ(Records(Get(Host(), list), false), friends);
}

TEST_F(BoardContacts, PresenceFollowsSignals) {
    // Anyone may ask; only the member may signal.
    EXPECT_EQ(Chat("GetOnLineSign&userid=" + guest2_, ""), "0");
    // Signalling with another member's token is refused and leaves guest2 offline.
    EXPECT_EQ(Chat("AddOnLineSign&userid=" + guest2_, demoToken_), "TokenRefused");
    EXPECT_EQ(Chat("GetOnLineSign&userid=" + guest2_, demoToken_), "0");
    EXPECT_EQ(Chat("AddOnLineSign&userid=" + guest2_, guest2Token_), "OK");
    EXPECT_EQ(Chat("GetOnLineSign&userid=" + guest2_, demoToken_), "1");
    EXPECT_EQ(Chat("SetOffLineSign&userid=" + guest2_, guest2Token_), "OK");
    EXPECT_EQ(Chat("GetOnLineSign&userid=" + guest2_, ""), "0");
    // The offline signal ends the session.
    EXPECT_EQ(Chat("AddOnLineSign&userid=" + guest2_, guest2Token_), "TokenRefused");
    EXPECT_EQ(Chat("GetOnLineSign&userid=99999", ""), "0");
}

TEST_F(BoardContacts, MessagesReachTheReceiverOnceInOrder) {
    // demo has two unread lines from a friend after seeding.
    auto senders = Records(Chat("AutoGetSendInfo&userid=" + demo_, demoToken_), false);
    ASSERT_EQ(senders.size(), 1u);
    auto sender = Fields(senders[0]);
    ASSERT_EQ(sender.size(), 4u);
    EXPECT_FALSE(sender[0].empty());
    std::string friendId = sender[3];
    auto seeded =
        Records(Chat("GetMsgInfo&userid=" + friendId + "&recvid=" + demo_, demoToken_), false);
    ASSERT_EQ(seeded.size(), 2u);
    EXPECT_EQ(Fields(seeded[0])[2], "王经理，在吗？");
    // Reading the lines consumes them: a second read, and the sender list, answer "@@".
    EXPECT_EQ(Chat("GetMsgInfo&userid=" + friendId + "&recvid=" + demo_, demoToken_), "@@");
    EXPECT_EQ(Chat("AutoGetSendInfo&userid=" + demo_, demoToken_), "@@");

    // guest2 writes two lines to demo, one of two lines with "<br>" and separators in it.
    std::string send = "/vexor/client/ChatInfo.asp?action=SendMsgInfo&RecvUserID=" + demo_ +
                       "&SendUserID=" + guest2_ + "&SessionToken=" + guest2Token_ + "&RTFContent=";
    // The text holds <br> and the separators '@' and '|'.
    EXPECT_EQ(Post(Host(), send + Esc("你好<br>明天有车吗@北仑|港")), "AddOK");
    EXPECT_EQ(Post(Host(), send + Esc("第二条")), "AddOK");
    // A message to a member that does not exist is refused with AddError.
    EXPECT_EQ(Post(Host(), WithToken("/vexor/client/ChatInfo.asp?action=SendMsgInfo&RecvUserID="
                                     "99999&SendUserID=" +
                                         guest2_ + "&RTFContent=a",
                                     guest2Token_)),
              "AddError");
    senders = Records(Chat("AutoGetSendInfo&userid=" + demo_, demoToken_), false);
    ASSERT_EQ(senders.size(), 1u);
    // The sender record starts with guest2's company and ends with its id; the middle two fields
    // are taken as given.
    EXPECT_EQ(senders[0], "深圳鑫海物流有限公司||" + Fields(senders[0])[1] + "||" +
                              Fields(senders[0])[2] + "||" + guest2_);
    auto lines =
        Records(Chat("GetMsgInfo&userid=" + guest2_ + "&recvid=" + demo_, demoToken_), false);
    ASSERT_EQ(lines.size(), 2u);
    // <br> is kept while '@' and '|' come back as full-width characters, so they cannot split the
    // record.
    EXPECT_EQ(Fields(lines[0])[2], "你好<br>明天有车吗＠北仑｜港");
    EXPECT_EQ(Fields(lines[1])[2], "第二条");
    EXPECT_EQ(Chat("GetMsgInfo&userid=" + guest2_ + "&recvid=" + demo_, demoToken_), "@@");
}

}  // namespace
}  // namespace velkor::test
