/*
 * Holds the fixed tool and terminal menus as static tables, and finds a desktop program for a tool
 * that runs one. ToolMenuEntries and TerminalMenus hand out spans over the tables, so callers read
 * them in place and in table order. An entry whose action is Program carries a kind key rather
 * than an address. ProgramCandidates maps that key to command lines in order of preference, and
 * FindProgram searches a colon-separated directory list for the first candidate that is an
 * executable file.
 */
#include "tools/tool_links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace velkor {
namespace {

// The action says what the third field holds: a full address for OutsidePage, a path on the portal
// host for PortalPage, a kind key for Program, and nothing for the single Nothing entry.
constexpr std::array<ToolEntry, 15> kTools = {{
    {"电子地图", ToolAction::OutsidePage, "https://map.baidu.com/"},
    {"电子日历", ToolAction::OutsidePage, "https://wannianli.tianqi.com/"},
    {"邮编电话", ToolAction::OutsidePage, "https://www.youbianku.com/"},
    {"法律法规", ToolAction::OutsidePage, "https://www.122.gov.cn/"},
    {"交通地图", ToolAction::Nothing, ""},
    {"手机查询", ToolAction::OutsidePage, "https://www.ip138.com/sj/"},
    {"天气预报", ToolAction::OutsidePage, "http://www.weather.com.cn/"},
    {"国道查询", ToolAction::OutsidePage, "http://www.chinahighway.com/"},
    {"快递单查询", ToolAction::PortalPage, "/vexor/client/tools/kuaidi.htm"},
    {"身份证查询", ToolAction::OutsidePage, "https://qq.ip138.com/idsearch/"},
    {"违章记录查询", ToolAction::OutsidePage, "https://www.122.gov.cn/views/inquiry.html"},
    {"综合查询", ToolAction::OutsidePage, "https://www.ip138.com/"},
    {"系统计算器", ToolAction::Program, kCalculator},
    {"系统计事本", ToolAction::Program, kTextEditor},
    {"系统通讯簿", ToolAction::Program, kAddressBook},
}};

// The terminals' pages live on the port's public information site; one address per topic.
#define VELKOR_PORT_PAGE(terminal, topic) \
    "https://www.portshanghai.com.cn/terminal/" terminal "/" topic

// Each terminal's topics are listed in that terminal's own menu order, which differs between
// terminals. The macro joins the adjacent literals into one address at compile time.
constexpr std::array<TerminalPage, 5> kShengdong = {{
    {"进箱计划", VELKOR_PORT_PAGE("sdct", "gate-in-plan")},
    {"箱货信息", VELKOR_PORT_PAGE("sdct", "container")},
    {"船舶计划", VELKOR_PORT_PAGE("sdct", "vessel-plan")},
    {"联系电话", VELKOR_PORT_PAGE("sdct", "contact")},
    {"收费标准", VELKOR_PORT_PAGE("sdct", "tariff")},
}};
constexpr std::array<TerminalPage, 5> kGuandong = {{
    {"进箱计划", VELKOR_PORT_PAGE("sgict", "gate-in-plan")},
    {"船舶计划", VELKOR_PORT_PAGE("sgict", "vessel-plan")},
    {"箱货信息", VELKOR_PORT_PAGE("sgict", "container")},
    {"联系电话", VELKOR_PORT_PAGE("sgict", "contact")},
    {"收费标准", VELKOR_PORT_PAGE("sgict", "tariff")},
}};
constexpr std::array<TerminalPage, 5> kPudong = {{
    {"箱货信息", VELKOR_PORT_PAGE("spict", "container")},
    {"进箱计划", VELKOR_PORT_PAGE("spict", "gate-in-plan")},
    {"船舶计划", VELKOR_PORT_PAGE("spict", "vessel-plan")},
    {"收费标准", VELKOR_PORT_PAGE("spict", "tariff")},
    {"海关放行", VELKOR_PORT_PAGE("spict", "customs-release")},
}};
constexpr std::array<TerminalPage, 3> kZhendong = {{
    {"进箱计划", VELKOR_PORT_PAGE("szct", "gate-in-plan")},
    {"船舶计划", VELKOR_PORT_PAGE("szct", "vessel-plan")},
    {"箱货信息", VELKOR_PORT_PAGE("szct", "container")},
}};
constexpr std::array<TerminalPage, 5> kHudong = {{
    {"进箱计划", VELKOR_PORT_PAGE("shct", "gate-in-plan")},
    {"联动箱计划", VELKOR_PORT_PAGE("shct", "linked-gate-in-plan")},
    {"船舶计划", VELKOR_PORT_PAGE("shct", "vessel-plan")},
    {"箱货信息", VELKOR_PORT_PAGE("shct", "container")},
    {"联系电话", VELKOR_PORT_PAGE("shct", "contact")},
}};
constexpr std::array<TerminalPage, 4> kMingdong = {{
    {"船舶计划", VELKOR_PORT_PAGE("smct", "vessel-plan")},
    {"箱货信息", VELKOR_PORT_PAGE("smct", "container")},
    {"进箱计划", VELKOR_PORT_PAGE("smct", "gate-in-plan")},
    {"联系电话", VELKOR_PORT_PAGE("smct", "contact")},
}};
constexpr std::array<TerminalPage, 6> kWusong = {{
    {"船舶计划", VELKOR_PORT_PAGE("swct", "vessel-plan")},
    {"进箱计划", VELKOR_PORT_PAGE("swct", "gate-in-plan")},
    {"箱货信息", VELKOR_PORT_PAGE("swct", "container")},
    {"联系电话", VELKOR_PORT_PAGE("swct", "contact")},
    {"内贸费用", VELKOR_PORT_PAGE("swct", "domestic-tariff")},
    {"外贸费用", VELKOR_PORT_PAGE("swct", "foreign-tariff")},
}};
#undef VELKOR_PORT_PAGE

// Pairs each terminal's display name with its page table; the submenus appear in this order.
const std::array<TerminalMenu, 7> kTerminals = {{
    {"盛东洋山码头", kShengdong},
    {"冠东洋山码头", kGuandong},
    {"浦东国际外一", kPudong},
    {"振东外二码头", kZhendong},
    {"沪东外四码头", kHudong},
    {"明东外五码头", kMingdong},
    {"上海吴淞码头", kWusong},
}};

// stat follows symbolic links, so a link to a program counts. S_ISREG rejects directories, which
// can also carry the execute bit, and access checks X_OK for the process's real user.
bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

// The tables have static storage, so the spans stay valid for the whole run.
std::span<const ToolEntry> ToolMenuEntries() { return kTools; }
std::span<const TerminalMenu> TerminalMenus() { return kTerminals; }

TerminalPage PortNavigationPage() { return {"上海港区导航", "https://www.portshanghai.com.cn/"}; }

// Each candidate is an argument vector: the first word is the program name to look up, and the
// rest are its arguments. An unknown kind gives no candidates, so FindProgram then returns an
// empty command.
std::vector<std::vector<std::string>> ProgramCandidates(std::string_view kind) {
    if (kind == kCalculator)
        return {{"gnome-calculator"}, {"kcalc"},         {"mate-calc"},
                {"galculator"},       {"qalculate-gtk"}, {"xcalc"}};
    if (kind == kTextEditor)
        return {{"gnome-text-editor"},
                {"gedit"},
                {"kwrite"},
                {"kate"},
                {"mousepad"},
                {"pluma"},
                {"xed"},
                {"featherpad"},
                {"leafpad"}};
    if (kind == kAddressBook)
        return {{"evolution", "--component=contacts"},
                {"kaddressbook"},
                {"thunderbird", "-addressbook"}};
    return {};
}

std::vector<std::string> FindProgram(std::string_view kind, std::string_view pathList) {
    // The command is copied for each candidate so that its first word can be replaced by the full
    // path and returned. Candidates are tried in list order, and each is tried in every directory
    // before the next candidate.
    for (std::vector<std::string> command : ProgramCandidates(kind)) {
        std::string_view rest = pathList;
        while (true) {
            const size_t colon = rest.find(':');
            std::string_view dir = rest.substr(0, colon);
            // Empty pieces from leading, trailing or doubled colons are skipped, so they never
            // mean the current directory. For "/usr/local/bin::/usr/bin" the loop tries
            // /usr/local/bin, skips the empty piece, then tries /usr/bin.
            if (!dir.empty()) {
                std::string full = std::string(dir) + "/" + command.front();
                if (IsExecutableFile(full)) {
                    command.front() = std::move(full);
                    return command;
                }
            }
            // The last piece has no colon, so substr took the rest and the search for this
            // candidate ends. An empty list yields one empty piece and finds nothing.
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    return {};
}

}  // namespace velkor
