/*
 * Checks the tool and terminal menu tables, program lookup over a PATH-style string, portal URL
 * building with the member data escaped, and the welcome counter kept in a settings file. The menu
 * checks compare against complete literal lists, so any change of caption or order fails them.
 */
#include "tools/tool_links.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "model/settings_store.h"
#include "support/temp_dir.h"
#include "tools/portal_links.h"

namespace velkor {
namespace {

TEST(ToolLinks, MenusHoldEveryEntryInOrderWithOneAddressEach) {
    std::vector<std::string_view> tools;
    for (const ToolEntry& e : ToolMenuEntries()) {
        tools.push_back(e.caption);
        // An entry has an empty target exactly when its action is Nothing.
        EXPECT_EQ(e.target.empty(), e.action == ToolAction::Nothing) << e.caption;
    }
    EXPECT_EQ(tools, (std::vector<std::string_view>{
                         "电子地图", "电子日历", "邮编电话", "法律法规", "交通地图", "手机查询",
                         "天气预报", "国道查询", "快递单查询", "身份证查询", "违章记录查询",
                         "综合查询", "系统计算器", "系统计事本", "系统通讯簿"}));
    // Index 4 is the single tool in the list expected to do nothing.
    EXPECT_EQ(ToolMenuEntries()[4].action, ToolAction::Nothing);  // 交通地图
    EXPECT_EQ(ToolMenuEntries()[8].target, "/vexor/client/tools/kuaidi.htm");

    std::vector<std::string> terminals;
    std::set<std::string_view> urls;
    size_t pages = 0;
    for (const TerminalMenu& m : TerminalMenus()) {
        std::string line(m.caption);
        for (const TerminalPage& p : m.pages) {
            line += " " + std::string(p.caption);
            // The set drops duplicates, so its size equals the page count only when every page has
            // its own address.
            urls.insert(p.url);
            ++pages;
        }
        terminals.push_back(line);
    }
    EXPECT_EQ(terminals,
              (std::vector<std::string>{
                  "盛东洋山码头 进箱计划 箱货信息 船舶计划 联系电话 收费标准",
                  "冠东洋山码头 进箱计划 船舶计划 箱货信息 联系电话 收费标准",
                  "浦东国际外一 箱货信息 进箱计划 船舶计划 收费标准 海关放行",
                  "振东外二码头 进箱计划 船舶计划 箱货信息",
                  "沪东外四码头 进箱计划 联动箱计划 船舶计划 箱货信息 联系电话",
                  "明东外五码头 船舶计划 箱货信息 进箱计划 联系电话",
                  "上海吴淞码头 船舶计划 进箱计划 箱货信息 联系电话 内贸费用 外贸费用"}));
    EXPECT_EQ(urls.size(), pages);  // one address per entry
    EXPECT_EQ(PortNavigationPage().caption, "上海港区导航");
}

TEST(ToolLinks, FindsTheFirstInstalledProgramOnThePath) {
    test::TempDir a, b;
    // Each program is a tiny shell script, given owner read/write/execute or owner read only.
    auto install = [](const test::TempDir& dir, const std::string& name, bool executable) {
        dir.Write(name, "#!/bin/sh\n");
        std::filesystem::permissions(dir.File(name), executable
                                                         ? std::filesystem::perms::owner_all
                                                         : std::filesystem::perms::owner_read);
    };
    install(a, "xcalc", true);
    install(b, "kcalc", true);
    install(a, "gnome-calculator", false);  // not executable: skipped
    // The doubled colon leaves an empty entry between the two directories. Although xcalc is
    // executable in the first one, kcalc from the second is expected, so the result depends on the
    // candidate order inside kCalculator and not only on directory order.
    const std::string path = a.Path() + "::" + b.Path();
    EXPECT_EQ(FindProgram(kCalculator, path), std::vector<std::string>{b.File("kcalc")});

    install(b, "evolution", true);
    EXPECT_EQ(FindProgram(kAddressBook, path),
              (std::vector<std::string>{b.File("evolution"), "--component=contacts"}));
    EXPECT_TRUE(FindProgram(kTextEditor, path).empty());
    // An empty search path finds nothing.
    EXPECT_TRUE(FindProgram(kCalculator, "").empty());
}

TEST(PortalLinks, PagesCarryTheMemberEscaped) {
    ServerSession s;
    s.userId = 42;
    s.city = "上海";
    // This is the expected escaped form of s.city as a query value.
    const std::string city = "%C9%CF%BA%A3";
    EXPECT_EQ(PanePageUrl(PanePage::Lines, "h:8", s),
              "http://h:8/vexor/wlzx/index.asp?userid=42&msg_code=" + city);
    EXPECT_EQ(PanePageUrl(PanePage::Adverts, "h:8", s),
              "http://h:8/vexor/adv/index.asp?userid=42&msg_code=" + city);
    EXPECT_EQ(PanePageUrl(PanePage::Lookups, "h:8", s),
              "http://h:8/vexor/tools/index.asp?userid=42&msg_code=" + city);
    EXPECT_EQ(PanePageUrl(PanePage::Welcome, "h:8", s),
              "http://h:8/vexor/client/welcome.asp?userid=42&msg_code=" + city);
    EXPECT_EQ(RegionalPageUrl("h:8", s), "http://h:8/uindex.asp?city=" + city);

    BrowsePage news = BrowsePageFor(kBrowseNews, "h:8", s.city);
    EXPECT_EQ(news.title, "网站公告");
    EXPECT_EQ(news.url, "http://h:8/vexor/manager/news.asp?city=" + city);
    EXPECT_TRUE(news.fixedCentred);
    BrowsePage member = BrowsePageFor(kBrowseMemberInfo, "h:8", "42");
    EXPECT_EQ(member.title, "查看会员资料");
    EXPECT_EQ(member.url, "http://h:8/vexor/manager/showmeminfo.asp?userid=42");
    // An id with no page gives an empty URL.
    EXPECT_TRUE(BrowsePageFor(2, "h:8", "42").url.empty());

    // Spaces become '+', '&' becomes %26 and '-' becomes %2D, while the non-ASCII text is escaped
    // byte by byte.
    EXPECT_EQ(SmsSendUrl("h:8", "demo", "上海 到 宁波&", "139-0000"),
              "http://h:8/vexor/client/smssend2.asp?userid=demo&content=%C9%CF%BA%A3+%B5%BD+"
              "%C4%FE%B2%A8%26&mobile=139%2D0000");
}

TEST(PortalLinks, WelcomeCountRisesByOnePerOpening) {
    test::TempDir dir;
    SettingsStore settings(dir.File("Cfg.dat"));
    // A missing setting counts as 0, so the first call returns 1.
    EXPECT_EQ(RaiseWelcomeCount(settings), 1);  // missing counts 0
    EXPECT_EQ(RaiseWelcomeCount(settings), 2);
    EXPECT_EQ(settings.Read(settings::kSetting, settings::kWelNum), "2");
    // A stored value written from outside is carried on from: 41 becomes 42.
    settings.Write(settings::kSetting, settings::kWelNum, "41");
    EXPECT_EQ(RaiseWelcomeCount(settings), 42);
}

}  // namespace
}  // namespace velkor
