#pragma once
// The reply texts of the board's scripts, before GBK and Base64: list replies with and
// without a count, mark lists, the national count and the login field list.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board_types.h"

namespace velkor::server {

// Field values never contain the separators: "@" and "|" become their full-width forms and
// control characters become blanks. Every text that reaches a reply passes through this
// before it is stored.
std::string WireSafe(std::string_view utf8);

// WireSafe, with the blanks at both ends removed: the form in which notice texts are stored.
std::string NormalizeNoticeText(std::string_view utf8);

// The 16 fields of a notice joined by "||".
std::string NoticeRecord(const Notice& notice);

// "@@" + each record + "@@" ...; "@@" alone when there are none.
std::string RecordList(const std::vector<std::string>& records);
std::string NoticeList(const std::vector<Notice>& notices);
// "@@" + total + "@@" followed by the records, each closed by "@@".
std::string NoticeListWithCount(int64_t total, const std::vector<Notice>& notices);
std::string MarkList(const std::vector<Mark>& marks);
// Fields joined by "||".
std::string JoinFields(const std::vector<std::string>& fields);

// "@@@@@a@@@@@b@@@@@c@@@@@".
std::string NumsReply(int64_t a, int64_t b, int64_t c);

// The fields of the login reply, each closed by "@@@@@" and preceded by one; the session
// token goes in its own field.
std::string LoginReply(const Member& member, int64_t publishedToday, std::string_view sessionToken);

}  // namespace velkor::server
