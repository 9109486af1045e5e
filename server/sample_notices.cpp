#include "sample_notices.h"

#include "clock.h"

namespace velkor::server {

std::string TelLine(const Member& m) {
    std::string line = "Tel:" + m.phone;
    if (m.mobile.size() >= 3) line += " " + m.mobile;
    if (m.netPhone.size() >= 3) line += " 网电:" + m.netPhone;
    return line;
}

std::string SecondLine(const Member& m) {
    return m.company.empty() ? m.contactName + " " : m.company + " " + m.contactName + " ";
}

NoticeDraft MemberDraft(TradeText& text, const Member& m) {
    TradeText::Draft t = text.Next(m.city);
    if (m.publishTypeLimit == 1 && t.type == 1) t = text.Next(m.city, 0);
    if (m.publishTypeLimit == 2 && t.type == 0) t = text.Next(m.city, 1);
    NoticeDraft d;
    d.memberId = m.id;
    d.userName = m.username;
    d.code = m.city;
    d.type = t.type;
    d.content = t.content;
    d.tel = TelLine(m);
    d.tel2 = SecondLine(m);
    d.netPhone = m.netPhone;
    d.qq = m.qq;
    d.company = m.company;
    d.startCity = t.startCity;
    return d;
}

Notice MemberNotice(TradeText& text, const Member& m, int64_t at) {
    NoticeDraft d = MemberDraft(text, m);
    Notice n;
    n.code = d.code;
    n.type = d.type;
    n.content = d.content;
    n.tel = d.tel;
    n.tel2 = d.tel2;
    n.memGo = m.memGo;
    n.netPhone = d.netPhone;
    n.qq = d.qq;
    n.userName = m.username;
    n.infoClass = m.infoClass;
    n.flag = m.id;
    n.company = d.company;
    n.startCity = d.startCity;
    n.publishTime = FormatLocalTime(at);
    n.createdAt = at;
    return n;
}

Notice DeskNotice(TradeText& text, const std::string& city, int64_t at) {
    TradeText::Draft d = text.Next(city);
    Notice n;
    n.code = city;
    n.type = d.type;
    n.content = d.content;
    n.startCity = d.startCity;
    n.tel = "Tel:400-820-8600 021-58886600";
    n.tel2 = "Velkor客服中心 人工坐席 ";
    n.company = "Velkor客服中心";
    n.flag = 0;
    n.publishTime = FormatLocalTime(at);
    n.createdAt = at;
    return n;
}

}  // namespace velkor::server
