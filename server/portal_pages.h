#pragma once
// HTML building blocks of the portal pages the client shows in its embedded browsers.

#include <string>
#include <string_view>
#include <vector>

#include "board_types.h"

namespace velkor::server {

std::string HtmlEscape(std::string_view text);

// A complete UTF-8 page with the portal's head, style and footer.
std::string PortalPage(std::string_view title, std::string_view body);

// A table of notices (time, place, type, text, contact), newest first.
std::string NoticeTable(const std::vector<Notice>& notices);

// Fixed pages.
std::string TermsPage();
std::string CourierPage();
std::string ToolsPage(std::string_view city);
std::string NewsPage(std::string_view city);
std::string AdvertPage(std::string_view title, std::string_view city, int variant);
std::string SpecialLinesPage(std::string_view city, const std::vector<std::string>& routes);

}  // namespace velkor::server
