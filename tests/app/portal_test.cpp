#include "app/portal.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

TEST(AdvertSign, Cases) {
    struct Case {
        const char* reply;
        bool login;
        AdvertArea area;
        const char* text;
    } cases[] = {
        {"1|1|今日特价专线@@more", true, AdvertArea::Text, "今日特价专线"},
        {"0|1|no end", false, AdvertArea::Text, "no end"},
        {"1|2|x", true, AdvertArea::Alternative, ""},
        {"1|0|x", true, AdvertArea::Nothing, ""},
        {"1", true, AdvertArea::Nothing, ""},
        {"1|1|", true, AdvertArea::Text, ""},
        {"广|1|ab@@", false, AdvertArea::Text, "ab"},  // characters, not bytes
        {"Error", false, AdvertArea::Nothing, ""},
        {"", false, AdvertArea::Nothing, ""},
    };
    for (const auto& c : cases) {
        AdvertSign s = ParseAdvertSign(c.reply);
        EXPECT_EQ(s.loginAdvert, c.login) << c.reply;
        EXPECT_EQ(s.mainArea, c.area) << c.reply;
        EXPECT_EQ(s.text, c.text) << c.reply;
    }
}

TEST(PortalPages, UrlsCarryEscapedCityAndUserId) {
    ServerSession s;
    s.userId = 1001;
    s.city = "深圳";
    auto urls = PortalPageUrls("h:1", s);
    ASSERT_EQ(urls.size(), 4u);
    EXPECT_EQ(urls[0], "http://h:1/vexor/client/myinfos/adv01.asp?city=%C9%EE%DB%DA");
    EXPECT_EQ(urls[2], "http://h:1/vexor/client/myinfos/softtop.asp?city=%C9%EE%DB%DA");
    EXPECT_EQ(urls[3], "http://h:1/vexor/client/welcome.asp?userid=1001&msg_code=%C9%EE%DB%DA");
}

}  // namespace
}  // namespace velkor
