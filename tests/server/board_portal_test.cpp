// The portal pages the client opens: real pages in UTF-8 with their charset, member data
// escaped.

#include <gtest/gtest.h>

#include "server/board_requests.h"
#include "support/test_server.h"

namespace velkor::test {
namespace {

TEST(BoardPortal, EveryPageTheClientOpensIsAChinesePage) {
    TestServer server({"--seed", "demo"});
    ASSERT_TRUE(server.Ok());
    std::string city = Esc("上海");
    struct Page {
        std::string target;
        const char* mustContain;
    } pages[] = {
        {"/vexor/client/welcome.asp?userid=1&msg_code=" + city,
         "欢迎您，<b>上海顺达集装箱运输有限公司"},
        {"/vexor/client/welcome.asp?userid=1&msg_code=" + city, "上海 最新信息"},
        {"/vexor/client/myinfos/loginadv.asp", "会员推荐"},
        {"/vexor/client/myinfos/adv01.asp?city=" + city, "上海"},
        {"/vexor/client/myinfos/adv02.asp?city=" + city, "上海"},
        {"/vexor/client/myinfos/softtop.asp?city=" + city, "共有货运信息"},
        {"/vexor/wlzx/index.asp?userid=1&msg_code=" + city, "上海 — 北京"},
        {"/vexor/adv/index.asp?userid=1&msg_code=" + city, "广告信息"},
        {"/vexor/tools/index.asp?userid=1&msg_code=" + city, "快递单查询"},
        {"/vexor/client/tools/kuaidi.htm", "快递单号"},
        {"/uindex.asp?city=" + city, "上海分站"},
        {"/vexor/manager/news.asp?city=" + city, "网站公告"},
        {"/vexor/manager/showmeminfo.asp?userid=1", "上海顺达集装箱运输有限公司"},
        {"/vexor/manager/showmeminfo.asp?userid=3", "尚未开通"},  // pending: no profile
        {"/vexor/client/smssend2.asp?userid=demo&content=" + Esc("明天<提箱>") + "&mobile=139",
         "明天&lt;提箱&gt;"},
        {"/vexor/client/terms.htm", "服务条款"},
        {"/", "Velkor"},
    };
    for (const auto& p : pages) {
        WireReply r = Exchange(server.Host(), "GET", p.target);
        EXPECT_EQ(r.status, 200) << p.target;
        EXPECT_EQ(r.contentType, "text/html; charset=utf-8") << p.target;
        EXPECT_NE(r.body.find("<meta charset=\"utf-8\">"), std::string::npos) << p.target;
        EXPECT_NE(r.body.find(p.mustContain), std::string::npos) << p.target;
        EXPECT_EQ(r.body.find("<提箱>"), std::string::npos) << p.target;
    }
}

TEST(BoardPortal, MemberTextIsEscapedInPages) {
    TestServer server({"--seed", "demo"});
    ASSERT_TRUE(server.Ok());
    PublishForm f;
    f.token = LoginSession(server.Host(), "demo", "demo123").token;
    f.content = "<script>alert(1)</script>上海提箱";
    ASSERT_EQ(Post(server.Host(), PublishTarget(f)), "AddOK");
    WireReply page = Exchange(server.Host(), "GET", "/uindex.asp?city=" + Esc("上海"));
    EXPECT_EQ(page.body.find("<script>"), std::string::npos);
    EXPECT_NE(page.body.find("&lt;script&gt;alert(1)&lt;/script&gt;上海提箱"), std::string::npos);
}

}  // namespace
}  // namespace velkor::test
