// The host probe, the advertisement sign and the portal pages that the client opens in its
// embedded browsers and in the system browser.

#include "board_scripts.h"
#include "portal_pages.h"
#include "wire/protocol.h"

namespace velkor::server {
namespace {

constexpr size_t kMaxCityBytes = 100;

std::string CityParam(const Params& p, const char* name) { return p.Text(name, kMaxCityBytes, ""); }

std::vector<Notice> LatestOf(BoardContext& ctx, const std::string& city, int count) {
    ListQuery q;
    if (!city.empty()) q.places.push_back(city);
    return ctx.notices.FirstPage(q, count).notices;
}

Reply Welcome(BoardContext& ctx, const Params& p, const RequestInfo& r) {
    int64_t userId = p.Number("userid", 0, kMaxId, 0);
    std::string city = CityParam(p, "msg_code");
    std::string who = "游客";
    if (auto m = userId > 0 ? ctx.members.Find(userId) : std::nullopt) {
        who = m->company.empty() ? m->contactName : m->company;
    }
    BoardCounts c = ctx.notices.Counts(r.now, kOnlineWindowSeconds);
    std::string body = "<p>欢迎您，<b>" + HtmlEscape(who) + "</b>！今日全国新增信息 <b>" +
                       std::to_string(c.today) + "</b> 条，当前在线会员 <b>" +
                       std::to_string(c.online) + "</b> 位。</p>\n<h4>" +
                       HtmlEscape(city.empty() ? "全国" : city) + " 最新信息</h4>\n" +
                       NoticeTable(LatestOf(ctx, city, 15));
    return Reply::Html(PortalPage("欢迎使用 Velkor 货运信息平台", body));
}

Reply Regional(BoardContext& ctx, const Params& p) {
    std::string city = CityParam(p, "city");
    std::string title = (city.empty() ? std::string("全国") : city) + "分站";
    return Reply::Html(PortalPage(title, NoticeTable(LatestOf(ctx, city, 30))));
}

Reply TopStrip(BoardContext& ctx, const Params& p) {
    std::string city = CityParam(p, "city");
    ListQuery q;
    if (!city.empty()) q.places.push_back(city);
    int64_t total = ctx.notices.FirstPage(q, 0).total;
    std::string body = "<p>" + HtmlEscape(city.empty() ? "全国" : city) + "共有货运信息 <b>" +
                       std::to_string(total) + "</b> 条 · 发布信息请写明门点、箱型、重量和运价</p>";
    return Reply::Html(PortalPage("Velkor 货运信息", body));
}

Reply MemberProfile(BoardContext& ctx, const Params& p) {
    auto m = ctx.members.Find(p.Number("userid", 0, kMaxId));
    if (!m || !m->activated) {
        return Reply::Html(PortalPage("查看会员资料", "<p>该会员不存在或尚未开通。</p>"));
    }
    ListQuery q;
    q.publisher = m->id;
    NoticePage recent = ctx.notices.FirstPage(q, 10);
    auto row = [](const char* label, const std::string& value) {
        return std::string("<tr><th>") + label + "</th><td>" +
               (value.empty() ? std::string("—") : HtmlEscape(value)) + "</td></tr>\n";
    };
    std::string body = "<table>\n" + row("公司名称", m->company) + row("联系人", m->contactName) +
                       row("电话", m->phone) + row("手机", m->mobile) +
                       row("所在地区", m->province + " " + m->city + " " + m->county) +
                       row("QQ", m->qq) + row("网络电话", m->netPhone) +
                       row("身份认证", m->memGo ? "已认证" : "未认证") +
                       row("发布信息", std::to_string(recent.total) + " 条") + "</table>\n" +
                       "<h4>最近发布</h4>\n" + NoticeTable(recent.notices);
    return Reply::Html(PortalPage("查看会员资料", body));
}

Reply SmsPage(const Params& p) {
    std::string content = p.Text("content", 400, "");
    std::string mobile = p.Text("mobile", 200, "");
    std::string body =
        "<form onsubmit=\"return false\">\n<p>接收号码：<input size=\"30\" value=\"" +
        HtmlEscape(mobile) + "\"></p>\n<p>短信内容：<br><textarea rows=\"5\" cols=\"60\">" +
        HtmlEscape(content) + "</textarea></p>\n<p><button>发送短信</button></p>\n</form>\n" +
        "<p class=\"note\">短信按条计费，每条不超过 70 个字。</p>";
    return Reply::Html(PortalPage("发送短信", body));
}

std::vector<std::string> RoutesFrom(BoardContext& ctx, const std::string& city) {
    static const char* kHubs[] = {"北京", "广州", "深圳", "成都", "武汉", "西安",
                                  "沈阳", "郑州", "杭州", "南京", "青岛", "重庆"};
    std::string from = city.empty() ? "上海" : city;
    std::vector<std::string> routes;
    for (const char* hub : kHubs) {
        if (from != hub) routes.push_back(from + " — " + hub);
    }
    // Places of the same province make the short-haul lines.
    for (const auto& near : ctx.regions.PrefecturesOf(ctx.regions.ProvinceOf(from))) {
        if (near != from && routes.size() < 20) routes.push_back(from + " — " + near);
    }
    return routes;
}

}  // namespace

void AddPortalScripts(Router& router, BoardContext& ctx) {
    router.Add(script::kCheckHost,
               [](const Params&, const RequestInfo&) { return Reply::Plain(reply::kTestOk); });
    // First character: the login dialog shows its advertisement; third: the main window
    // shows the text from the fifth character up to "@@".
    router.Add("/vexor/client/myinfos/getadvsign.asp", [](const Params&, const RequestInfo&) {
        return Reply::Plain(
            "1#1#欢迎使用Velkor货运信息平台：诚信经营，安全运输，"
            "每天新增货源、车源信息数千条！@@");
    });
    router.Add("/vexor/client/myinfos/loginadv.asp", [](const Params&, const RequestInfo&) {
        return Reply::Html(AdvertPage("会员推荐", "", 0));
    });
    router.Add("/vexor/client/myinfos/adv01.asp", [](const Params& p, const RequestInfo&) {
        return Reply::Html(AdvertPage("广告", CityParam(p, "city"), 1));
    });
    router.Add("/vexor/client/myinfos/adv02.asp", [](const Params& p, const RequestInfo&) {
        return Reply::Html(AdvertPage("广告", CityParam(p, "city"), 2));
    });
    router.Add("/vexor/client/myinfos/softtop.asp",
               [&ctx](const Params& p, const RequestInfo&) { return TopStrip(ctx, p); });
    router.Add("/vexor/client/welcome.asp",
               [&ctx](const Params& p, const RequestInfo& r) { return Welcome(ctx, p, r); });
    router.Add("/vexor/client/smssend2.asp",
               [](const Params& p, const RequestInfo&) { return SmsPage(p); });
    router.Add("/vexor/client/tools/kuaidi.htm",
               [](const Params&, const RequestInfo&) { return Reply::Html(CourierPage()); });
    router.Add("/vexor/client/terms.htm",
               [](const Params&, const RequestInfo&) { return Reply::Html(TermsPage()); });
    router.Add("/vexor/wlzx/index.asp", [&ctx](const Params& p, const RequestInfo&) {
        p.Number("userid", 0, kMaxId, 0);
        std::string city = CityParam(p, "msg_code");
        return Reply::Html(SpecialLinesPage(city, RoutesFrom(ctx, city)));
    });
    router.Add("/vexor/adv/index.asp", [](const Params& p, const RequestInfo&) {
        p.Number("userid", 0, kMaxId, 0);
        return Reply::Html(AdvertPage("广告信息", CityParam(p, "msg_code"), 2));
    });
    router.Add("/vexor/tools/index.asp", [](const Params& p, const RequestInfo&) {
        p.Number("userid", 0, kMaxId, 0);
        return Reply::Html(ToolsPage(CityParam(p, "msg_code")));
    });
    router.Add("/vexor/manager/news.asp", [](const Params& p, const RequestInfo&) {
        return Reply::Html(NewsPage(CityParam(p, "city")));
    });
    router.Add("/vexor/manager/showmeminfo.asp",
               [&ctx](const Params& p, const RequestInfo&) { return MemberProfile(ctx, p); });
    router.Add("/uindex.asp",
               [&ctx](const Params& p, const RequestInfo&) { return Regional(ctx, p); });
    router.Add("/", [](const Params&, const RequestInfo&) {
        return Reply::Html(
            PortalPage("Velkor 货运信息平台",
                       "<ul>\n<li><a href=\"/uindex.asp?city=\">全国信息</a></li>\n"
                       "<li><a href=\"/vexor/manager/news.asp?city=\">网站公告</a></li>\n"
                       "<li><a href=\"/vexor/client/tools/kuaidi.htm\">快递单查询</a></li>\n"
                       "<li><a href=\"/vexor/client/terms.htm\">服务条款</a></li>\n</ul>"));
    });
}

}  // namespace velkor::server
