#pragma once
// The current search (one at a time; a new search overwrites it) and the texts around it:
// the member's home place, the results pane's caption and count.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/info_record.h"

namespace velkor {

struct SearchQuery {
    std::string Code;      // the place the search is anchored to; empty is the whole country
    std::string KeyWords;  // search words joined with ","
    std::string inType;    // "0", "1", "2" or "8" (all types)
    bool operator==(const SearchQuery&) const = default;
};

// The board's inType as the query's text.
std::string InTypeText(int inType);

// What the board shows, as the search dialogs read it when they open.
struct BoardPlace {
    std::vector<std::string> regions;  // the region list's entries
    BoardMode mode = BoardMode::ByRegion;
    int inType = kAllTypes;
    std::string ownCity;  // the member's city from the login
};

// Where the member is: the region list's code text, unless that names more than one region
// or the board shows a member's notices, the collection or the recently viewed notices;
// then the member's own city.
std::string HomePlace(const BoardPlace& board);

// The results pane's caption "在[%s]中搜索[%s][%s]": the place ("全国" when empty), the type
// name of inType ("0" 拖车信息, "1" 散货信息, "2" 回程信息, anything else 全部信息) and the
// keywords.
std::string SearchCaption(std::string_view code, std::string_view keywords,
                          std::string_view inType);
std::string SearchTypeName(std::string_view inType);
// "共 %ld 条匹配信息".
std::string MatchCountText(std::int64_t total);

}  // namespace velkor
