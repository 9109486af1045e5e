#include "tools/portal_links.h"

#include <cstdlib>

#include "model/settings_store.h"
#include "wire/url_encoding.h"

namespace velkor {

std::string PortalPathUrl(std::string_view host, std::string_view path) {
    return "http://" + std::string(host) + std::string(path);
}

// If page held a value outside the four cases, path would stay empty and the address would be just
// the host plus the query. For userId 42, the query reads ?userid=42&msg_code= followed by the
// escaped city.
std::string PanePageUrl(PanePage page, std::string_view host, const ServerSession& session) {
    std::string_view path;
    switch (page) {
        case PanePage::Lines:
            path = "/vexor/wlzx/index.asp";
            break;
        case PanePage::Adverts:
            path = "/vexor/adv/index.asp";
            break;
        case PanePage::Lookups:
            path = "/vexor/tools/index.asp";
            break;
        case PanePage::Welcome:
            path = "/vexor/client/welcome.asp";
            break;
    }
    return PortalPathUrl(host, path) + "?userid=" + std::to_string(session.userId) +
           "&msg_code=" + UrlEncode(session.city);
}

// Only kinds 1 and 9 have pages. Any other kind gives a default BrowsePage with an empty title and
// url and fixedCentred false.
BrowsePage BrowsePageFor(int kind, std::string_view host, std::string_view argument) {
    if (kind == kBrowseNews)
        return {"网站公告",
                PortalPathUrl(host, "/vexor/manager/news.asp?city=") + UrlEncode(argument), true};
    if (kind == kBrowseMemberInfo)
        return {"查看会员资料",
                PortalPathUrl(host, "/vexor/manager/showmeminfo.asp?userid=") + UrlEncode(argument),
                false};
    return {};
}

std::string RegionalPageUrl(std::string_view host, const ServerSession& session) {
    return PortalPathUrl(host, "/uindex.asp?city=") + UrlEncode(session.city);
}

std::string TermsPageUrl(std::string_view host) {
    return PortalPathUrl(host, "/vexor/client/terms.htm");
}

std::string SmsSendUrl(std::string_view host, std::string_view userName, std::string_view content,
                       std::string_view telephone) {
    return PortalPathUrl(host, "/vexor/client/smssend2.asp?userid=") + UrlEncode(userName) +
           "&content=" + UrlEncode(content) + "&mobile=" + UrlEncode(telephone);
}

// A missing value reads as "0", and text that strtoll cannot parse also counts as 0. A stored "7"
// becomes 8, which is written back and returned.
int64_t RaiseWelcomeCount(SettingsStore& settings) {
    const std::string stored = settings.Read(settings::kSetting, settings::kWelNum, "0");
    const int64_t next = std::strtoll(stored.c_str(), nullptr, 10) + 1;
    settings.Write(settings::kSetting, settings::kWelNum, std::to_string(next));
    return next;
}

}  // namespace velkor
