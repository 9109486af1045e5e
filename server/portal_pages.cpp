#include "portal_pages.h"

namespace velkor::server {
namespace {

const char* TypeName(int type) {
    switch (type) {
        case 1:
            return "散货";
        case 2:
            return "回程";
        default:
            return "货源";
    }
}

std::string CityOrCountry(std::string_view city) {
    return city.empty() ? std::string("全国") : HtmlEscape(city);
}

}  // namespace

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string PortalPage(std::string_view title, std::string_view body) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    page += HtmlEscape(title);
    page +=
        "</title>\n<style>\n"
        "body{font-family:\"Noto Sans CJK SC\",\"Microsoft YaHei\",sans-serif;font-size:13px;"
        "margin:0;color:#223;background:#f4f7fb}\n"
        "header{background:#1f4e8c;color:#fff;padding:8px 14px;font-size:16px}\n"
        "main{padding:10px 14px}\n"
        "table{border-collapse:collapse;width:100%;background:#fff}\n"
        "th,td{border:1px solid #c9d6e8;padding:4px 6px;text-align:left;vertical-align:top}\n"
        "th{background:#e4ecf7}\n"
        ".dealt{color:#888}.note{color:#666;font-size:12px}\n"
        "footer{color:#889;font-size:12px;padding:8px 14px}\n"
        "</style>\n</head>\n<body>\n<header>";
    page += HtmlEscape(title);
    page += "</header>\n<main>\n";
    page += body;
    page +=
        "\n</main>\n<footer>Velkor 货运信息平台 · 客服热线 400-820-8600 · "
        "诚信经营 安全运输</footer>\n</body>\n</html>\n";
    return page;
}

std::string NoticeTable(const std::vector<Notice>& notices) {
    if (notices.empty()) return "<p class=\"note\">暂无信息。</p>";
    std::string html = "<table>\n<tr><th>时间</th><th>地区</th><th>类型</th><th>内容</th>"
                       "<th>联系方式</th></tr>\n";
    for (const auto& n : notices) {
        html += n.dealt ? "<tr class=\"dealt\">" : "<tr>";
        html += "<td>" + HtmlEscape(n.publishTime.substr(5, 11)) + "</td>";
        html += "<td>" + HtmlEscape(n.code) + "</td>";
        html += std::string("<td>") + TypeName(n.type) + "</td><td>";
        if (n.dealt) html += "【已成交】";
        html += n.deleted ? std::string("该条信息已被删除") : HtmlEscape(n.content);
        html += "</td><td>" + HtmlEscape(n.tel) + "</td></tr>\n";
    }
    return html + "</table>";
}

std::string TermsPage() {
    return PortalPage(
        "服务条款",
        "<h3>Velkor 货运信息平台会员服务条款</h3>\n<ol>\n"
        "<li>会员应如实填写注册资料，并对所发布信息的真实性负责。</li>\n"
        "<li>禁止发布虚假、重复或与货运无关的信息；相同内容同一天内不得重复发布。</li>\n"
        "<li>每位会员每天可发布的信息条数由平台规定，如需增加请与管理员联系。</li>\n"
        "<li>会员之间的业务往来由双方自行协商，平台仅提供信息服务，不承担交易责任。</li>\n"
        "<li>会员应妥善保管帐号和密码，因保管不善造成的损失由会员自行承担。</li>\n"
        "<li>违反以上条款的帐号，平台有权暂停或取消其使用资格。</li>\n</ol>\n"
        "<p class=\"note\">本条款自发布之日起施行，解释权归 Velkor 货运信息平台所有。</p>");
}

std::string CourierPage() {
    return PortalPage(
        "快递单查询",
        "<form onsubmit=\"return false\">\n<p>快递公司：<select>"
        "<option>顺丰速运</option><option>中国邮政 EMS</option><option>申通快递</option>"
        "<option>圆通速递</option><option>中通快递</option><option>韵达快递</option>"
        "<option>宅急送</option></select></p>\n"
        "<p>快递单号：<input size=\"24\" maxlength=\"30\"> <button>查询</button></p>\n</form>\n"
        "<p class=\"note\">请输入完整的快递单号。查询结果以快递公司官方网站为准。</p>");
}

std::string ToolsPage(std::string_view city) {
    std::string body = "<p>" + CityOrCountry(city) + "会员常用查询：</p>\n<ul>\n"
                       "<li><a href=\"/vexor/client/tools/kuaidi.htm\">快递单查询</a></li>\n"
                       "<li><a href=\"/vexor/manager/news.asp?city=\">网站公告</a></li>\n"
                       "<li>集装箱箱型：20GP 20尺普柜、40GP 40尺普柜、40HQ 40尺高柜、"
                       "45HQ 45尺高柜、20RF/40RF 冷藏柜、20OT/40OT 开顶柜、"
                       "20FR/40FR 框架柜</li>\n"
                       "<li>常用重量等级：20尺重箱 17.5 吨以内、40尺重箱 26 吨以内，"
                       "超重需提前说明并加价。</li>\n</ul>\n";
    return PortalPage("信息查询", body);
}

std::string NewsPage(std::string_view city) {
    std::string where = CityOrCountry(city);
    return PortalPage(
        "网站公告",
        "<ul>\n<li><b>" + where +
            "地区会员请注意：</b>发布信息时请写明门点、箱型、重量和运价，"
            "便于车队准确报价。</li>\n"
            "<li><b>平台公告：</b>同一条信息当天不得重复发布，重复信息将被系统拒绝。</li>\n"
            "<li><b>安全提示：</b>请勿向陌生人预付运费或押金，交易前请核实对方身份。</li>\n"
            "<li><b>港区动态：</b>洋山、外高桥各码头进箱计划请以码头公告为准，"
            "节假日前后请提前安排提箱。</li>\n"
            "<li><b>服务升级：</b>客户端支持网内聊天和好友管理，欢迎使用。</li>\n</ul>");
}

std::string AdvertPage(std::string_view title, std::string_view city, int variant) {
    static const char* kAdverts[] = {
        "专业集装箱运输车队，常年承接洋山、外高桥进出口拖箱业务，价格优惠，服务周到。",
        "大件散货、整车零担，江浙沪全境当天到达，欢迎来电洽谈。",
        "诚招长期合作车辆：40尺平板车、高栏车，货源稳定，结算及时。",
    };
    std::string body = "<p><b>" + CityOrCountry(city) + "</b> · " +
                       kAdverts[static_cast<size_t>(variant) % 3] + "</p>";
    return PortalPage(title, body);
}

std::string SpecialLinesPage(std::string_view city, const std::vector<std::string>& routes) {
    std::string body = "<p>从<b>" + CityOrCountry(city) + "</b>出发的专线：</p>\n<table>\n"
                       "<tr><th>线路</th><th>车型</th><th>时效</th></tr>\n";
    static const char* kTrucks[] = {"9.6米厢式", "13米高栏", "17.5米平板", "4.2米厢式"};
    int i = 0;
    for (const auto& route : routes) {
        body += "<tr><td>" + HtmlEscape(route) + "</td><td>" + kTrucks[i % 4] + "</td><td>" +
                std::to_string(1 + i % 3) + " 天</td></tr>\n";
        ++i;
    }
    return PortalPage("物流专线", body + "</table>");
}

}  // namespace velkor::server
