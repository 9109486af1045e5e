#pragma once
// Which notices a list shows: the one rule behind the board's and the search pane's lists,
// the client's placing of its own new notices, and the server's list filter and indexes.
//
// Code names places: a notice is on the list when a place equals its Msg_Code, occurs in its
// start city or occurs in its text, and a province also takes in its cities' notices. No
// place, "全国" or "全国信息" means the whole country. KeyWords: any word occurs in the text or
// the start city; no word means no condition. Both, when given, must hold; so must the type.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

inline constexpr int kAnyNoticeType = 8;

// A comma list, blanks around the names dropped, empty names skipped.
std::vector<std::string> SplitListNames(std::string_view text);
bool IsWholeCountryName(std::string_view name);

struct ListRule {
    std::vector<std::string> places;
    // Further Msg_Code values that match (the cities of a province named in `places`).
    std::vector<std::string> placeCodes;
    std::vector<std::string> keywords;
    int type = kAnyNoticeType;
};

// What the rule looks at in a notice.
struct NoticeKeys {
    std::string_view code;
    std::string_view startCity;
    std::string_view content;
    int type = 0;
};

// The cities of a province (empty for any other name).
using CitiesOfProvince = std::function<std::vector<std::string>(std::string_view name)>;

// Code's places; nothing when any name is the whole country.
void AddListPlaces(ListRule& rule, const std::vector<std::string>& names,
                   const CitiesOfProvince& citiesOf);
// KeyWords' words; a whole-country word is no condition.
void AddListKeywords(ListRule& rule, std::vector<std::string> words);

// The rule of a Code text, a KeyWords text and an inType as the list scripts take them.
ListRule MakeListRule(std::string_view code, std::string_view keywords, int type,
                      const CitiesOfProvince& citiesOf);

bool ListAdmits(const ListRule& rule, const NoticeKeys& notice);

}  // namespace velkor
