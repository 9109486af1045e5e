/*
 * Turns a list script's comma-separated Code and KeyWords texts into a ListRule and tests notices
 * against it. MakeListRule splits both texts and hands them to AddListPlaces, which adds the
 * places and, through the caller's citiesOf, each province's city codes. It also hands them to
 * AddListKeywords, which drops whole-country words. ListAdmits then checks type, place and keyword
 * in turn, and the first unmet condition rejects the notice.
 */
#include "wire/list_rule.h"

#include <algorithm>

namespace velkor {
namespace {

// An empty needle is found in any text, so an empty place or keyword always matches.
bool Occurs(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

// Trims only ASCII spaces, not tabs. Example: " 上海, ,浙江," yields 上海 and 浙江; the blank middle name
// and the empty tail after the last comma are skipped.
std::vector<std::string> SplitListNames(std::string_view text) {
    std::vector<std::string> names;
    while (true) {
        const std::size_t comma = text.find(',');
        std::string_view name = text.substr(0, comma);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        if (!name.empty()) names.emplace_back(name);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return names;
}

bool IsWholeCountryName(std::string_view name) { return name == "全国" || name == "全国信息"; }

void AddListPlaces(ListRule& rule, const std::vector<std::string>& names,
                   const CitiesOfProvince& citiesOf) {
    // A single whole-country name leaves places and placeCodes untouched, even when other names
    // stand beside it.
    if (std::any_of(names.begin(), names.end(), IsWholeCountryName)) return;
    for (const std::string& name : names) {
        rule.places.push_back(name);
        if (!citiesOf) continue;
        for (std::string& city : citiesOf(name)) rule.placeCodes.push_back(std::move(city));
    }
}

void AddListKeywords(ListRule& rule, std::vector<std::string> words) {
    for (std::string& word : words) {
        if (!IsWholeCountryName(word)) rule.keywords.push_back(std::move(word));
    }
}

ListRule MakeListRule(std::string_view code, std::string_view keywords, int type,
                      const CitiesOfProvince& citiesOf) {
    ListRule rule;
    rule.type = type;
    AddListPlaces(rule, SplitListNames(code), citiesOf);
    AddListKeywords(rule, SplitListNames(keywords));
    return rule;
}

bool ListAdmits(const ListRule& rule, const NoticeKeys& n) {
    if (rule.type != kAnyNoticeType && n.type != rule.type) return false;
    // Plain places match the Msg_Code by equality or the start city and text as substrings;
    // placeCodes match only the Msg_Code, by equality.
    if (!rule.places.empty() || !rule.placeCodes.empty()) {
        const bool placed =
            std::any_of(rule.places.begin(), rule.places.end(),
                        [&](const std::string& p) {
                            return n.code == p || Occurs(n.startCity, p) || Occurs(n.content, p);
                        }) ||
            std::any_of(rule.placeCodes.begin(), rule.placeCodes.end(),
                        [&](const std::string& c) { return n.code == c; });
        if (!placed) return false;
    }
    return rule.keywords.empty() ||
           std::any_of(rule.keywords.begin(), rule.keywords.end(), [&](const std::string& w) {
               return Occurs(n.content, w) || Occurs(n.startCity, w);
           });
}

}  // namespace velkor
