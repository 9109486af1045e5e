#include "search/search_list_source.h"

#include <algorithm>

#include "model/settings_store.h"
#include "net/request_paths.h"
#include "wire/region_table.h"

namespace velkor {
namespace {

// A comma list, blanks around the names dropped, empty names skipped.
std::vector<std::string> SplitNames(std::string_view text) {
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

bool IsWholeCountry(std::string_view name) { return name == "全国" || name == "全国信息"; }

bool Occurs(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

void SearchListSource::SetQuery(SearchQuery query) {
    std::lock_guard lock(mutex_);
    query_ = std::move(query);
}

SearchQuery SearchListSource::Query() const {
    std::lock_guard lock(mutex_);
    return query_;
}

std::string SearchListSource::FirstPagePath(const ListSelection&) const {
    const SearchQuery q = Query();
    return SearchFirstPagePath(q.Code, q.KeyWords, q.inType);
}

std::string SearchListSource::PagePath(const ListSelection&, std::int64_t startNum,
                                       std::int64_t totalNum) const {
    const SearchQuery q = Query();
    return SearchPagePath(q.Code, startNum, totalNum, q.KeyWords);
}

std::string SearchListSource::NewDataPath(const ListSelection&, std::string_view maxid) const {
    const SearchQuery q = Query();
    return SearchNewPath(maxid, q.Code, q.KeyWords, q.inType);
}

std::string_view SearchListSource::AlertSoundKey() const { return settings::kSound; }

std::string SearchListSource::CountText(std::int64_t total) const { return MatchCountText(total); }

bool SearchMatchesNotice(const SearchQuery& query, const InfoRecord& record,
                         std::string_view startCity) {
    if (query.inType != "8" && query.inType != record.Msg_Type) return false;

    const std::vector<std::string> places = SplitNames(query.Code);
    const bool anywhere = places.empty() || std::any_of(places.begin(), places.end(),
                                                        [](auto& p) { return IsWholeCountry(p); });
    if (!anywhere) {
        const RegionTable& regions = RegionTable::BuiltIn();
        const bool placed = std::any_of(places.begin(), places.end(), [&](const std::string& p) {
            const auto& cities = regions.ChildrenOf(p);
            return p == record.Msg_Code || Occurs(startCity, p) || Occurs(record.Msg_Content, p) ||
                   (regions.IsProvince(p) &&
                    std::find(cities.begin(), cities.end(), record.Msg_Code) != cities.end());
        });
        if (!placed) return false;
    }

    std::vector<std::string> words = SplitNames(query.KeyWords);
    std::erase_if(words, [](const std::string& w) { return IsWholeCountry(w); });
    return words.empty() || std::any_of(words.begin(), words.end(), [&](const std::string& w) {
               return Occurs(record.Msg_Content, w) || Occurs(startCity, w);
           });
}

}  // namespace velkor
