#pragma once
// The portal's pages around the session: the advertisement sign script, the login dialog's
// advertisement page and the pages the main window shows after login.

#include <string>
#include <string_view>
#include <vector>

#include "model/server_session.h"

namespace velkor {

inline constexpr std::string_view kAdvertSignPath = "/vexor/client/myinfos/getadvsign.asp";

// What the main window's advertisement area shows, chosen by the sign's third character.
enum class AdvertArea { Nothing, Text, Alternative };

struct AdvertSign {
    bool loginAdvert = false;  // first character "1": the login dialog shows its page
    AdvertArea mainArea = AdvertArea::Nothing;
    std::string text;  // from the fifth character up to the first "@@"
};

// The raw reply of the sign script; "Error" or empty shows nothing anywhere.
AdvertSign ParseAdvertSign(std::string_view reply);

std::string LoginAdvertUrl(std::string_view host);

// adv01, adv02, softtop and welcome, in the order they are navigated.
std::vector<std::string> PortalPageUrls(std::string_view host, const ServerSession& session);

// The portal's home page.
std::string PortalHomeUrl(std::string_view host);

}  // namespace velkor
