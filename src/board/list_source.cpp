/*
 * Builds the board's request paths from the selection's mode, selector and type, and decides which
 * newly published notices the board list takes. Region and keyword lists go through the shared
 * list rule, with province names expanded to their cities by the built-in region table. The
 * publisher list compares the selector with the member id. Only region and keyword lists are
 * offered to the watch; the others only poll.
 */
#include "board/list_source.h"

#include "board/board_feed.h"
#include "board/row_text.h"
#include "model/settings_store.h"
#include "net/request_paths.h"
#include "wire/region_table.h"

namespace velkor {

std::string BoardListSource::FirstPagePath(const ListSelection& sel) const {
    return BoardFirstPagePath(sel.mode, ListSelector(sel), sel.inType);
}

std::string BoardListSource::PagePath(const ListSelection& sel, std::int64_t startNum,
                                      std::int64_t totalNum) const {
    return BoardPagePath(sel.mode, ListSelector(sel), startNum, totalNum, sel.inType);
}

std::string BoardListSource::NewDataPath(const ListSelection& sel, std::string_view maxid) const {
    return BoardNewDataPath(sel.mode, maxid, ListSelector(sel), sel.inType);
}

bool BoardListSource::Admits(const ListSelection& sel, const InfoRecord& record,
                             std::string_view startCity, std::int64_t userId) const {
    // The selector is computed once and serves every mode's test below.
    const std::string selector = ListSelector(sel);
    switch (sel.mode) {
        case BoardMode::ByRegion:
            return ListAdmits(MakeListRule(selector, "", sel.inType, BuiltInCitiesOf),
                              KeysOf(record, startCity));
        case BoardMode::ByKeywords:
            return ListAdmits(MakeListRule("", selector, sel.inType, BuiltInCitiesOf),
                              KeysOf(record, startCity));
        case BoardMode::ByPublisher:
            // The selector must be the member id in decimal, and the type must match unless it is
            // kAllTypes: inType 1 needs Msg_Type "1", so "01" or "1 " fail.
            return selector == std::to_string(userId) &&
                   (sel.inType == kAllTypes || record.Msg_Type == std::to_string(sel.inType));
        case BoardMode::Collected:
        case BoardMode::RecentlyViewed:
            return false;
    }
    return false;
}

std::optional<WatchedList> BoardListSource::Watched(const ListSelection& sel) const {
    // The region list names its selector as the code and the keyword list names it as the
    // keywords; the seen id is left empty for the feed to fill.
    if (sel.mode == BoardMode::ByRegion) return WatchedList{ListSelector(sel), "", sel.inType, ""};
    if (sel.mode == BoardMode::ByKeywords) {
        return WatchedList{"", ListSelector(sel), sel.inType, ""};
    }
    return std::nullopt;
}

std::string_view BoardListSource::AlertSoundKey() const { return settings::kSound2; }

std::string BoardListSource::CountText(std::int64_t total) const { return ListCountText(total); }

NoticeKeys KeysOf(const InfoRecord& record, std::string_view startCity) {
    // Only a single digit counts as a type code: "3" gives 3, while "", "12" or "A" give -1.
    const bool typed =
        record.Msg_Type.size() == 1 && record.Msg_Type[0] >= '0' && record.Msg_Type[0] <= '9';
    return NoticeKeys{record.Msg_Code, startCity, record.Msg_Content,
                      typed ? record.Msg_Type[0] - '0' : -1};
}

std::vector<std::string> BuiltInCitiesOf(std::string_view name) {
    const RegionTable& regions = RegionTable::BuiltIn();
    // A name that is not a province yields no cities.
    if (!regions.IsProvince(name)) return {};
    return regions.ChildrenOf(name);
}

const BoardListSource& BoardListSource::Instance() {
    // A function-local static is built once, on first use, and its initialisation is thread-safe
    // by the language.
    static const BoardListSource source;
    return source;
}

}  // namespace velkor
