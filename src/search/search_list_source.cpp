/*
 * Serves the search results list from one shared SearchQuery. SetQuery replaces it under mutex_.
 * Every request path, the watched list and the admit test take their own copy through Query() at
 * the moment they are called, so a new search only affects requests built after it. The
 * ListSelection arguments are ignored; the query alone decides place, keywords and type.
 */
#include "search/search_list_source.h"

#include "model/settings_store.h"
#include "net/request_paths.h"

namespace velkor {

void SearchListSource::SetQuery(SearchQuery query) {
    // The lock pairs with the one in Query(), so a reader never copies a half-assigned query.
    std::lock_guard lock(mutex_);
    query_ = std::move(query);
}

SearchQuery SearchListSource::Query() const {
    std::lock_guard lock(mutex_);
    return query_;
}

std::string SearchListSource::FirstPagePath(const ListSelection&) const {
    // One copy per call, so Code, KeyWords and inType all come from the same search.
    const SearchQuery q = Query();
    return SearchFirstPagePath(q.Code, q.KeyWords, q.inType);
}

std::string SearchListSource::PagePath(const ListSelection&, std::int64_t startNum,
                                       std::int64_t totalNum) const {
    const SearchQuery q = Query();
    return SearchPagePath(q.Code, startNum, totalNum, q.KeyWords, q.inType);
}

std::string SearchListSource::NewDataPath(const ListSelection&, std::string_view maxid) const {
    const SearchQuery q = Query();
    return SearchNewPath(maxid, q.Code, q.KeyWords, q.inType);
}

std::optional<WatchedList> SearchListSource::Watched(const ListSelection&) const {
    const SearchQuery q = Query();
    // "8" and an empty inType both mean every type. Any other text uses its leading number, so "1"
    // gives 1.
    const int type = q.inType == "8" || q.inType.empty()
                         ? kAnyNoticeType
                         : static_cast<int>(LeadingNumber(q.inType));
    return WatchedList{q.Code, q.KeyWords, type, ""};
}

std::string_view SearchListSource::AlertSoundKey() const { return settings::kSound; }

std::string SearchListSource::CountText(std::int64_t total) const { return MatchCountText(total); }

bool SearchListSource::Admits(const ListSelection&, const InfoRecord& record,
                              std::string_view startCity, std::int64_t) const {
    const SearchQuery q = Query();
    // Here only "8" maps to kAnyNoticeType; every other text goes through LeadingNumber.
    const int type = q.inType == "8" ? kAnyNoticeType : static_cast<int>(LeadingNumber(q.inType));
    // The record's keys are built with the caller's start city; the user id is not used.
    return ListAdmits(MakeListRule(q.Code, q.KeyWords, type, BuiltInCitiesOf),
                      KeysOf(record, startCity));
}

}  // namespace velkor
