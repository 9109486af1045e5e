// Friends, chat and the notice detail: the replies, the rules of adding a friend and of a
// chat line, and what the detail window shows to whom.
#include <gtest/gtest.h>

#include "contacts/chat_rules.h"
#include "contacts/contact_requests.h"
#include "contacts/contact_text.h"
#include "contacts/friend_list.h"
#include "contacts/notice_detail.h"

namespace velkor {
namespace {

std::string Chars(const char* one, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += one;
    return s;
}

TEST(Friends, ListReplyAndLookups) {
    FriendList friends;
    // The reply splits at "@@" into four records; "bad record" carries no "||" fields and is
    // dropped, so three rows remain, and record 8 keeps its empty middle fields.
    friends.Assign(ParseFriendList(
        "@@7||上海顺达||123||456||42@@8||上海顺达||||||43@@bad record@@9||甲||q||n||44||x@@"));
    ASSERT_EQ(friends.Rows().size(), 3u);
    EXPECT_EQ(friends.Rows()[2].userId, "44||x");  // the last field runs to the record's end
    // Two friends with one name: the first one answers.
    EXPECT_EQ(friends.FindByName("上海顺达")->entryId, "7");
    // Removal takes only the first friend with the name (entry 7), so the same lookup then finds
    // entry 8.
    EXPECT_TRUE(friends.RemoveByName("上海顺达"));
    EXPECT_EQ(friends.FindByName("上海顺达")->entryId, "8");
    // A plain "Error" reply and a bare "@@" both give no rows.
    EXPECT_TRUE(ParseFriendList("Error").empty());
    EXPECT_TRUE(ParseFriendList("@@").empty());
}

TEST(Friends, AddingAPoster) {
    FriendList friends;
    friends.Append({"7", "上海顺达", "", "", "42"});
    const std::int64_t own = 1;
    // An empty user id or "0" marks no poster, so nothing is asked or sent.
    EXPECT_EQ(CheckPoster({"公司", "", "", ""}), AddFriendCheck::NotAPoster);
    EXPECT_EQ(CheckPoster({"公司", "", "", "0"}), AddFriendCheck::NotAPoster);
    // The question puts the user id first and the company in parentheses: "5(公司)".
    EXPECT_EQ(AddFriendQuestion({"公司", "", "", "5"}), "确定要将＂5(公司)＂添加为好友吗?");
    struct Case {
        Poster poster;
        bool send;
        const char* message;
    };
    // Only the last case is sent: 42 is already a friend, an empty company is refused before
    // anything else, and user id 1 equals own.
    const Case cases[] = {
        {{"上海顺达", "", "", "42"}, false, "＂42(上海顺达)＂已经添加到好友列表,请不要重复添加!"},
        {{"", "", "", "5"}, false, "您要添加好友的公司名称为空,无法添加为好友!"},
        {{"我的公司", "", "", "1"}, false, "您不能添加自己为好友!"},
        {{"宁波港运", "", "", "5"}, true, ""},
    };
    for (const Case& c : cases) {
        AddFriendDecision d = DecideAddFriend(friends, c.poster, own);
        EXPECT_EQ(d.send, c.send) << c.poster.userId;
        EXPECT_EQ(d.message, c.message);
    }
    // "AddOK" needs an entry id after "||": "AddOK||77" gives Added with "77", while "AddOK||" is
    // a failure with a retry message.
    EXPECT_EQ(ReadAddFriendReply("AddOK||77").kind, AddFriendReply::Kind::Added);
    EXPECT_EQ(ReadAddFriendReply("AddOK||77").entryId, "77");
    EXPECT_EQ(ReadAddFriendReply("AddOK||").message, "添加失败,请稍后重试!");
    EXPECT_EQ(ReadAddFriendReply("Error").message, "添加失败,请检查网络是否正常连接后重试!");
    // "AddError" gives no notice at all, unlike "Error".
    EXPECT_EQ(ReadAddFriendReply("AddError").kind, AddFriendReply::Kind::Ignored);
}

TEST(Chat, LineRules) {
    // A line that is only CR LF or LF counts as empty, like "".
    EXPECT_EQ(CheckChatText(""), ChatTextCheck::Empty);
    EXPECT_EQ(CheckChatText("\r\n"), ChatTextCheck::Empty);
    EXPECT_EQ(CheckChatText("\n"), ChatTextCheck::Empty);
    // The limit counts characters: 100 "货" pass although each takes more than one byte, and the
    // 101st is refused.
    EXPECT_EQ(CheckChatText(Chars("货", 100)), ChatTextCheck::Ok);
    EXPECT_EQ(CheckChatText(Chars("货", 101)), ChatTextCheck::TooLong);
    EXPECT_EQ(CheckChatText(Chars("a", 100)), ChatTextCheck::Ok);
    EXPECT_EQ(ChatTextMessage(ChatTextCheck::TooLong),
              "发送内容太长，\n请重新输入！\n发送内容应小于100个字");
    // Two lines travel with "<br>" between them and come back as CR LF.
    EXPECT_EQ(ToChatWire("第一行\r\n第二行"), "第一行<br>第二行");
    // A bare LF also becomes "<br>", but the way back always yields CR LF.
    EXPECT_EQ(ToChatWire("a\nb"), "a<br>b");
    EXPECT_EQ(FromChatWire("第一行<br>第二行"), "第一行\r\n第二行");
    // "" and "0" open nothing; the partner id equal to own id 1 is Self.
    EXPECT_EQ(CheckChatPartner("", 1), ChatOpen::Nothing);
    EXPECT_EQ(CheckChatPartner("0", 1), ChatOpen::Nothing);
    EXPECT_EQ(CheckChatPartner("1", 1), ChatOpen::Self);
    EXPECT_EQ(CheckChatPartner("2", 1), ChatOpen::Open);
    // The key puts the name first and the id in parentheses, the reverse of the add-friend
    // question.
    EXPECT_EQ(ChatKey({"上海顺达", "", "", "42"}), "上海顺达(42)");
}

TEST(Chat, SendersMessagesAndPresence) {
    // "乙" keeps its empty QQ and phone fields, and "broken" is dropped, leaving two senders.
    auto senders = ParseSenders("@@甲||1||2||42@@乙||||||43@@broken@@");
    ASSERT_EQ(senders.size(), 2u);
    EXPECT_EQ(senders[1].name, "乙");
    EXPECT_EQ(senders[1].userId, "43");
    // The text field is the third and runs to the record's end, so "x||y" stays whole and "<br>"
    // turns into CR LF.
    ChatMessages m = ParseMessages("@@1||2026-1-1||你好<br>在吗@@2||t||x||y@@");
    EXPECT_TRUE(m.complete);
    ASSERT_EQ(m.texts.size(), 2u);
    EXPECT_EQ(m.texts[0], "你好\r\n在吗");
    EXPECT_EQ(m.texts[1], "x||y");
    EXPECT_FALSE(ParseMessages("Error").complete);
    EXPECT_TRUE(ReadOnline("1"));
    // Only the exact reply "1" means online; even a leading space fails.
    for (const char* offline : {"0", "Error", "", " 1"}) EXPECT_FALSE(ReadOnline(offline));
}

TEST(ContactRequests, PathsCarryEscapedValuesAndTheToken) {
    // The space becomes "+", "<" and ">" are percent-escaped, and the token comes last.
    EXPECT_EQ(SendMessageRequest("42", 1, "a b<br>c", "t").path,
              "/vexor/client/ChatInfo.asp?action=SendMsgInfo&RecvUserID=42&SendUserID=1"
              "&RTFContent=a+b%3Cbr%3Ec&SessionToken=t");
    EXPECT_EQ(SendMessageRequest("42", 1, "x", "").verb, "POST");
    // An empty token adds no SessionToken parameter, so the path ends at UserID.
    EXPECT_EQ(AddFriendRequest("甲", "", "", "42", 1, "").path,
              "/vexor/client/GetFrindInfo.asp?action=AddFrindInfo&Msg_Company=%BC%D7&Msg_QQ="
              "&Msg_NetPhone=&Msg_Flag=42&UserID=1");
    EXPECT_EQ(PartnerOnlineRequest("42").path,
              "/vexor/client/ChatInfo.asp?action=GetOnLineSign&userid=42");
    // The dot in the site value is escaped as "%2E".
    EXPECT_EQ(contact_text::QqMessageAddress("12345"),
              "tencent://message/?uin=12345&Site=velkor%2Ecn&Menu=yes");
}

TEST(NoticeDetailView, DeskMemberGuestAndOwn) {
    ServerSession member;
    member.loggedIn = true;
    member.userId = 1;
    InfoRecord desk;
    // Msg_Flag "0" marks a desk notice: the content is prefixed with the kind, status and
    // verification are unknown, no stars, no chat or friend.
    desk.Msg_Flag = "0";
    desk.Msg_Content = "正文";
    NoticeDetail d = DescribeNotice(desk, "货源", member);
    EXPECT_TRUE(d.deskNotice);
    EXPECT_EQ(d.content, "货源:正文");
    EXPECT_EQ(d.status, "未知！");
    EXPECT_EQ(d.verified, "未知！");
    EXPECT_EQ(d.stars, 0);
    EXPECT_FALSE(d.chatEnabled);
    EXPECT_FALSE(d.friendEnabled);

    InfoRecord other;
    other.Msg_Flag = "42";
    other.Msg_QQ = "123";
    d = DescribeNotice(other, "散货", member);
    EXPECT_EQ(d.stars, 3);  // no class: three stars
    EXPECT_EQ(d.status, "未成交！");
    EXPECT_EQ(d.statusTone, DetailTone::Red);
    // A QQ number enables QQ; no net phone leaves that off.
    EXPECT_TRUE(d.chatEnabled && d.qqEnabled && !d.netPhoneEnabled && !d.own);

    ServerSession guest = member;
    guest.isGuest = true;
    // A guest sees kGuestContact, and every action needing a member is off.
    d = DescribeNotice(other, "散货", guest);
    EXPECT_EQ(d.contact, kGuestContact);
    EXPECT_FALSE(d.collectEnabled || d.friendEnabled || d.chatEnabled || d.qqEnabled);

    InfoRecord own = other;
    // Msg_Flag equal to the session's userId 1 makes the notice the member's own, and DealtFlag
    // "1" disables dealing while delete stays on.
    own.Msg_Flag = "1";
    own.DealtFlag = "1";
    d = DescribeNotice(own, "货源", member);
    EXPECT_TRUE(d.own);
    EXPECT_FALSE(d.dealEnabled);
    EXPECT_TRUE(d.deleteEnabled);
    EXPECT_EQ(d.status, "已成交！");

    EXPECT_EQ(VerificationNotice("1"), "该会员身份证已通过验证！");
    EXPECT_EQ(VerificationNotice("0"), "该会员身份证还未通过验证，请谨慎交易！");
}

}  // namespace
}  // namespace velkor
