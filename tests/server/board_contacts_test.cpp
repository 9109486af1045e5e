// Collections, friends, presence and chat on the board server.

#include <gtest/gtest.h>

#include "server/board_db.h"
#include "server/board_requests.h"
#include "support/test_server.h"

namespace velkor::test {
namespace {

class BoardContacts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Ok());
        demo_ = Login(Host(), "demo", "demo123").at(1);
        guest2_ = Login(Host(), "guest2", "guest123").at(1);
    }
    std::string Host() const { return server_.Host(); }
    std::string Chat(const std::string& query) {
        return Get(Host(), "/vexor/client/ChatInfo.asp?action=" + query);
    }

    TestServer server_{{"--seed", "demo"}};
    std::string demo_, guest2_;
};

TEST_F(BoardContacts, CollectAndCancelAnswerTheirWords) {
    std::string collect = "/vexor/client/GetCollectInfo.asp?action=SetCollectSign&InfoID=";
    std::string cancel = "/vexor/client/GetCollectInfo.asp?action=CancelCollectSign&InfoID=";
    std::string token = "&Msg_Flag=B" + guest2_ + "E";
    EXPECT_EQ(Post(Host(), collect + "7" + token), "SetOK");
    EXPECT_EQ(Post(Host(), collect + "7" + token), "SetError");
    EXPECT_EQ(Post(Host(), collect + "99999999" + token), "SetError");
    EXPECT_EQ(Post(Host(), collect + "7&Msg_Flag=B99999E"), "SetError");
    EXPECT_EQ(Post(Host(), cancel + "7" + token), "SetCancelOK");
    EXPECT_EQ(Post(Host(), cancel + "7" + token), "SetCancelError");
}

TEST_F(BoardContacts, FriendsListAddAndDelete) {
    std::string list = "/vexor/client/GetFrindInfo.asp?action=GetFrindInfo&UserID=" + demo_;
    auto friends = Records(Get(Host(), list), false);
    ASSERT_EQ(friends.size(), 5u);
    for (const auto& f : friends) {
        auto fields = Fields(f);
        ASSERT_EQ(fields.size(), 5u) << f;
        EXPECT_FALSE(fields[0].empty());
        EXPECT_FALSE(fields[1].empty());
        EXPECT_GT(std::stoll(fields[4]), 0);
    }

    std::string add = "/vexor/client/GetFrindInfo.asp?action=AddFrindInfo&Msg_Company=" +
                      Esc("深圳鑫海物流有限公司") + "&Msg_QQ=&Msg_NetPhone=&Msg_Flag=" + guest2_ +
                      "&UserID=" + demo_;
    std::string reply = Post(Host(), add);
    ASSERT_EQ(reply.substr(0, 7), "AddOK||");
    std::string entry = reply.substr(7);
    EXPECT_GT(std::stoll(entry), 0);
    auto after = Records(Get(Host(), list), false);
    ASSERT_EQ(after.size(), 6u);
    EXPECT_EQ(after.back(), entry + "||深圳鑫海物流有限公司||||||" + guest2_);

    EXPECT_EQ(Post(Host(), add), "AddError");  // already a friend
    EXPECT_EQ(Post(Host(), "/vexor/client/GetFrindInfo.asp?action=AddFrindInfo&Msg_Company=a&"
                           "Msg_QQ=&Msg_NetPhone=&Msg_Flag=" + demo_ + "&UserID=" + demo_),
              "AddError");  // oneself
    EXPECT_EQ(Post(Host(), "/vexor/client/GetFrindInfo.asp?action=AddFrindInfo&Msg_Company=a&"
                           "Msg_QQ=&Msg_NetPhone=&Msg_Flag=99999&UserID=" + demo_),
              "AddError");  // no such member

    std::string del = "/vexor/client/GetFrindInfo.asp?action=DelFrindInfo&UserID=" + entry;
    EXPECT_EQ(Get(Host(), del), "DelOK");
    EXPECT_EQ(Get(Host(), del), "DelError");
    EXPECT_EQ(Records(Get(Host(), list), false), friends);
    EXPECT_EQ(Get(Host(), "/vexor/client/GetFrindInfo.asp?action=GetFrindInfo&UserID=99999"), "@@");
}

TEST_F(BoardContacts, PresenceFollowsSignals) {
    EXPECT_EQ(Chat("GetOnLineSign&userid=" + guest2_), "0");
    Chat("AddOnLineSign&userid=" + guest2_);
    EXPECT_EQ(Chat("GetOnLineSign&userid=" + guest2_), "1");
    Chat("SetOffLineSign&userid=" + guest2_);
    EXPECT_EQ(Chat("GetOnLineSign&userid=" + guest2_), "0");
    // A presence signal for a member that does not exist stores nothing.
    Chat("AddOnLineSign&userid=99999");
    EXPECT_EQ(Chat("GetOnLineSign&userid=99999"), "0");
}

TEST_F(BoardContacts, MessagesReachTheReceiverOnceInOrder) {
    // demo has two unread lines from a friend after seeding.
    auto senders = Records(Chat("AutoGetSendInfo&userid=" + demo_), false);
    ASSERT_EQ(senders.size(), 1u);
    auto sender = Fields(senders[0]);
    ASSERT_EQ(sender.size(), 4u);
    EXPECT_FALSE(sender[0].empty());
    std::string friendId = sender[3];
    auto seeded = Records(Chat("GetMsgInfo&userid=" + friendId + "&recvid=" + demo_), false);
    ASSERT_EQ(seeded.size(), 2u);
    EXPECT_EQ(Fields(seeded[0])[2], "王经理，在吗？");
    EXPECT_EQ(Chat("GetMsgInfo&userid=" + friendId + "&recvid=" + demo_), "@@");
    EXPECT_EQ(Chat("AutoGetSendInfo&userid=" + demo_), "@@");

    // guest2 writes two lines to demo, one of two lines with "<br>" and separators in it.
    std::string send = "/vexor/client/ChatInfo.asp?action=SendMsgInfo&RecvUserID=" + demo_ +
                       "&SendUserID=" + guest2_ + "&RTFContent=";
    EXPECT_EQ(Post(Host(), send + Esc("你好<br>明天有车吗@北仑|港")), "AddOK");
    EXPECT_EQ(Post(Host(), send + Esc("第二条")), "AddOK");
    EXPECT_EQ(Post(Host(), "/vexor/client/ChatInfo.asp?action=SendMsgInfo&RecvUserID=99999&"
                           "SendUserID=" + guest2_ + "&RTFContent=a"),
              "AddError");
    senders = Records(Chat("AutoGetSendInfo&userid=" + demo_), false);
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], "深圳鑫海物流有限公司||" + Fields(senders[0])[1] + "||" +
                              Fields(senders[0])[2] + "||" + guest2_);
    auto lines = Records(Chat("GetMsgInfo&userid=" + guest2_ + "&recvid=" + demo_), false);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Fields(lines[0])[2], "你好<br>明天有车吗＠北仑｜港");
    EXPECT_EQ(Fields(lines[1])[2], "第二条");
    EXPECT_EQ(Chat("GetMsgInfo&userid=" + guest2_ + "&recvid=" + demo_), "@@");
}

}  // namespace
}  // namespace velkor::test
