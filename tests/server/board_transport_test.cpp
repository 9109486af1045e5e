// The board server's transport contract and its answers to bad requests.

#include <gtest/gtest.h>

#include "server/board_db.h"
#include "server/board_requests.h"
#include "support/test_server.h"

namespace velkor::test {
namespace {

class BoardTransport : public ::testing::Test {
  protected:
    // ASSERT_TRUE in SetUp stops the test before its body runs, so no test sends requests to a
    // server that failed to start.
    void SetUp() override { ASSERT_TRUE(server_.Ok()); }
    std::string Host() const { return server_.Host(); }
    // Each test constructs its own TestServer with the demo seed, so every test starts from a
    // freshly seeded database and no test sees another's writes.
    TestServer server_{{"--seed", "demo"}};
};

// Three framings are checked: the probe and the sign come back as plain bytes, and every other
// script comes back as Base64 text that decodes to GBK.
TEST_F(BoardTransport, ProbeAndSignArePlainEverythingElseIsBase64OfGbk) {
    // The probe body is compared whole. The sign and the lists are compared only by their prefix
    // or by a substring.
    WireReply probe = Exchange(Host(), "GET", "/vexor/client/checkhost.htm");
    EXPECT_EQ(probe.status, 200);
    EXPECT_TRUE(probe.hasLength);
    EXPECT_EQ(probe.body, "TestOK");

    WireReply sign = Exchange(Host(), "GET", "/vexor/client/myinfos/getadvsign.asp");
    EXPECT_EQ(sign.status, 200);
    EXPECT_TRUE(sign.hasLength);
    // The sign body is decoded as GBK directly. Its "1#1#" prefix also shows it is not Base64,
    // because '#' is outside the Base64 alphabet.
    auto signText = GbkToUtf8Strict(sign.body);  // raw GBK, not Base64
    ASSERT_TRUE(signText);
    EXPECT_EQ(signText->substr(0, 4), "1#1#");
    EXPECT_NE(signText->find("@@"), std::string::npos);

    WireReply nums = Exchange(Host(), "GET", "/vexor/client/GetNums.asp");
    EXPECT_TRUE(nums.hasLength);
    std::string gbk;
    // The strict decoder must accept the whole body. The decoded GBK begins with five '@'
    // separators.
    ASSERT_TRUE(Base64DecodeStrict(nums.body, gbk));
    EXPECT_EQ(gbk.substr(0, 5), "@@@@@");

    // Chinese text travels as GBK inside the Base64.
    WireReply list =
        Exchange(Host(), "GET",
                 "/vexor/client/GetInfo.asp?action=GetTopDatas&Code=" + Esc("上海") + "&inType=8");
    // The Code parameter is sent escaped by Esc. The reply is unwrapped twice, first from Base64
    // and then from GBK, before the city can be found between "||" delimiters.
    ASSERT_TRUE(Base64DecodeStrict(list.body, gbk));
    auto text = GbkToUtf8Strict(gbk);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("||上海||"), std::string::npos);
}

TEST_F(BoardTransport, PostWithoutBodyOrLengthIsAnswered) {
    // The clients' POSTs carry their parameters in the query and nothing else; an HTTP/1.0
    // request without Content-Length must not be left waiting for a body.
    httplib::Client client("127.0.0.1", server_.Port());
    httplib::Headers none;
    // The call passes no headers, an empty body, a length of zero and an empty content type, so
    // the request carries no body at all. The test only passes if the server replies instead of
    // waiting for one.
    auto r = client.Post(
        "/vexor/client/client_login.asp?action=Login_Client&loginSign=0&"
        "username=demo&password=demo123",
        none, "", 0, "");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // The lenient decoder is enough here. A successful login reply begins with "@@@@@1@".
    EXPECT_EQ(GbkToUtf8(Base64DecodeLenient(r->body)).substr(0, 7), "@@@@@1@");
}

// Every case below must get its expected status, a Content-Length, a short non-empty reason and no
// change to the database.
TEST_F(BoardTransport, BadRequestsAreRefusedWithAReasonAndChangeNothing) {
    std::string before = DbSnapshot(server_.DbPath());
    const std::string list = "/vexor/client/GetInfo.asp?action=";
    const std::string add = "/vexor/client/SetInfo.asp?action=Client_AddInfo";
    PublishForm ok;
    ok.content = "今天上午外高桥提空箱到嘉兴，坏请求测试";
    // publishWith copies the valid form and applies a single change to the copy. Each publish case
    // therefore differs from an acceptable publication in exactly one field.
    auto publishWith = [&](auto change) {
        PublishForm f = ok;
        change(f);
        return PublishTarget(f);
    };
    // status is the exact code expected. The checks distinguish 404 for unknown paths, 400 for bad
    // parameters and 414 for oversized queries.
    struct Case {
        const char* what;
        std::string method;
        std::string target;
        int status;
    } cases[] = {
        {"unknown script", "GET", "/vexor/client/Nothing.asp?action=GetTopDatas", 404},
        {"unknown path", "GET", "/etc/passwd", 404},
        {"traversal", "GET", "/vexor/software/../../../etc/passwd", 404},
        {"no action", "GET", "/vexor/client/GetInfo.asp?Code=a&inType=8", 400},
        {"unknown action", "GET", list + "DropAll&Code=a&inType=8", 400},
        {"action in other case", "GET", list + "gettopdatas&Code=a&inType=8", 400},
        {"missing Code", "GET", list + "GetTopDatas&inType=8", 400},
        {"missing inType", "GET", list + "GetTopDatas&Code=a", 400},
        {"type out of range", "GET", list + "GetTopDatas&Code=a&inType=5", 400},
        {"negative type", "GET", list + "GetTopDatas&Code=a&inType=-1", 400},
        {"type not a number", "GET", list + "GetTopDatas&Code=a&inType=8x", 400},
        {"huge number", "GET", list + "GetTopDatas&Code=a&inType=99999999999999999999999", 400},
        {"negative StartNum", "GET", list + "GetCurDatas&Code=a&StartNum=-1&TotalNum=5&inType=8",
         400},
        {"huge StartNum", "GET",
         list + "GetCurDatas&Code=a&StartNum=1000000000000&TotalNum=5&inType=8", 400},
        {"bad maxid", "GET", list + "GetNewDatas&Code=a&inType=8&maxid=12abc", 400},
        {"negative maxid", "GET", list + "GetNewDatas&Code=a&inType=8&maxid=-3", 400},
        {"bad escape", "GET", list + "GetTopDatas&Code=%ZZ&inType=8", 400},
        {"cut escape", "GET", list + "GetTopDatas&Code=%4&inType=8", 400},
        {"%u escape", "GET", list + "GetTopDatas&Code=%u4E0A%u6D77&inType=8", 400},
        {"invalid GBK", "GET", list + "GetTopDatas&Code=%FF%FF&inType=8", 400},
        {"cut GBK character", "GET", list + "GetTopDatas&Code=%C9&inType=8", 400},
        {"GB18030 beyond GBK", "GET", list + "GetTopDatas&Code=%81%30%81%30&inType=8", 400},
        {"NUL byte", "GET", list + "GetTopDatas&Code=a%00b&inType=8", 400},
        {"parameter twice", "GET", list + "GetTopDatas&Code=a&Code=b&inType=8", 400},
        {"second question mark", "GET", list + "GetTopDatas&Code=a?b&inType=8", 400},
        {"query over the limit", "GET",
         list + "GetTopDatas&inType=8&Code=" + std::string(7000, 'a'), 414},
        {"request line over the library's limit", "GET",
         list + "GetTopDatas&inType=8&Code=" + std::string(9000, 'a'), 414},
        {"too many names", "GET",
         list + "GetTopDatas&inType=8&Code=" +
             [] {
                 // The string is 70 names of "a", each followed by a comma, 140 characters in all.
                 // That is far below the query limit, so the 400 reply comes from the number of
                 // names, not the length.
                 std::string s;
                 for (int i = 0; i < 70; ++i) s += "a,";
                 return s;
             }(),
         400},
        {"publish without content", "POST", publishWith([](PublishForm& f) { f.content = ""; }),
         400},
        {"publish blank content", "POST", publishWith([](PublishForm& f) { f.content = "   "; }),
         400},
        {"publish content over its width", "POST", publishWith([](PublishForm& f) {
             // Two hundred copies of one Chinese character overflow the content width. The same
             // text in GBK would be 400 bytes.
             f.content.clear();
             for (int i = 0; i < 200; ++i) f.content += "箱";
         }),
         400},
        {"publish bad type", "POST", publishWith([](PublishForm& f) { f.type = "3"; }), 400},
        {"publish type 8", "POST", publishWith([](PublishForm& f) { f.type = "8"; }), 400},
        {"publish desk flag", "POST", publishWith([](PublishForm& f) { f.flag = "0"; }), 400},
        {"publish negative class", "POST", publishWith([](PublishForm& f) { f.infoClass = "-1"; }),
         400},
        {"publish without telephone", "POST", publishWith([](PublishForm& f) { f.tel = ""; }), 400},
        {"publish without InfoNum", "POST", add + "&Msg_Code=a&Msg_Type=0&Msg_Content=b", 400},
        {"deal with bad id", "GET",
         "/vexor/client/SetInfo.asp?action=SetSuccessInfoSign&thisid=x&"
         "Msg_Flag=1",
         400},
        {"collect with bare id", "POST",
         "/vexor/client/GetCollectInfo.asp?action=SetCollectSign&InfoID=5&Msg_Flag=1", 400},
        {"collect with broken token", "POST",
         "/vexor/client/GetCollectInfo.asp?action=SetCollectSign&InfoID=5&Msg_Flag=B1", 400},
        {"collected list of B0E", "GET",
         "/vexor/client/GetCollectInfo.asp?action=GetTopDatas&Msg_Flag=B0E", 400},
        {"chat without text", "POST",
         "/vexor/client/ChatInfo.asp?action=SendMsgInfo&RecvUserID=2&SendUserID=1&RTFContent=",
         400},
        {"friend without owner", "POST",
         "/vexor/client/GetFrindInfo.asp?action=AddFrindInfo&Msg_Company=a&Msg_QQ=&"
         "Msg_NetPhone=&Msg_Flag=5",
         400},
        {"password of Chinese", "POST",
         "/vexor/client/Register.asp?action=ModifyRegPWD&thisid=1&password=%C9%CF%BA%A3%C9%CF",
         400},
        {"password too short", "POST",
         "/vexor/client/Register.asp?action=ModifyRegPWD&thisid=1&"
         "password=abc",
         400},
        {"portal page with bad user id", "GET", "/vexor/manager/showmeminfo.asp?userid=1x", 400},
    };
    // Every case is sent the same way through Exchange, so the method and target in the table are
    // the only things that vary.
    for (const auto& c : cases) {
        WireReply r = Exchange(Host(), c.method, c.target);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        EXPECT_TRUE(r.hasLength) << c.what;
        EXPECT_FALSE(r.body.empty()) << c.what;
        // The 200-byte bound keeps the reason short. For example, the 9000-byte query must not be
        // echoed back.
        EXPECT_LT(r.body.size(), 200u) << c.what;
    }
    // The probe is sent after all the bad requests, to show the server still answers normally.
    EXPECT_EQ(Exchange(Host(), "GET", "/vexor/client/checkhost.htm").body, "TestOK");
    // The snapshot taken before the loop also covers the POST cases, which would have written rows
    // if they had been accepted.
    EXPECT_EQ(DbSnapshot(server_.DbPath()), before);
}

}  // namespace
}  // namespace velkor::test
