#pragma once
// Addresses of the portal's pages that the main window opens (web pane, browse window,
// system browser), and the web pane's opening counter.

#include <cstdint>
#include <string>
#include <string_view>

#include "model/server_session.h"

namespace velkor {

class SettingsStore;

// The pages the web pane shows.
enum class PanePage {
    Lines,    // "专线"
    Adverts,  // "广告"
    Lookups,  // "查询"
    Welcome,  // "欢迎页面"
};

// "http://host/...?userid=<id>&msg_code=<own city, escaped>".
std::string PanePageUrl(PanePage page, std::string_view host, const ServerSession& session);

// The browse window's page kinds.
inline constexpr int kBrowseNews = 1;        // "网站公告"
inline constexpr int kBrowseMemberInfo = 9;  // "查看会员资料"

struct BrowsePage {
    std::string title;
    std::string url;
    bool fixedCentred = false;  // 570 x 480 in the middle of the screen
};

// The page of a kind: argument is the member's region (kind 1) or the member id to show
// (kind 9). An unknown kind gives an empty url.
BrowsePage BrowsePageFor(int kind, std::string_view host, std::string_view argument);
inline constexpr int kBrowseNewsWidth = 570;
inline constexpr int kBrowseNewsHeight = 480;

// The portal's regional page for the member's region.
std::string RegionalPageUrl(std::string_view host, const ServerSession& session);
// The portal's terms of service.
std::string TermsPageUrl(std::string_view host);
// A page of the portal host by path.
std::string PortalPathUrl(std::string_view host, std::string_view path);

// The message page for a notice's text and telephone, sent as the member.
std::string SmsSendUrl(std::string_view host, std::string_view userName, std::string_view content,
                       std::string_view telephone);

// Entries that need a member who logged in with an account.
inline bool IsMemberSession(const ServerSession& session) {
    return session.loggedIn && !session.isGuest;
}

// "WelNumZorvan" raised by one (missing counts 0); the value now stored.
int64_t RaiseWelcomeCount(SettingsStore& settings);

// The net-phone client's download address.
inline constexpr std::string_view kNetPhoneDownloadUrl = "https://www.skype.com/zh-Hans/get-skype/";

}  // namespace velkor
