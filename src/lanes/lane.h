#pragma once
// A lane ("线路订阅"): what a dispatcher watches for all day, e.g. 上海 → 宁波, 40HQ, 重箱.
// It is a list of notices like the search pane's: the server is asked for the list of its
// start place and destination (Code and KeyWords), and every notice the lane reports must
// also pass the lane's own conditions. Both are list rules of the one rule (`ListAdmits`),
// and a notice belongs to the lane when every rule of `LaneRules` admits it:
//   - start place (Code) and destination (a keyword), and the notice type;
//   - any one of the box words (20GP, 40HQ, 冷藏…), when some are given;
//   - each free keyword (all of them, in any order).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/info_record.h"
#include "wire/list_rule.h"

namespace velkor {

struct Lane {
    std::int64_t id = 0;        // the database row; 0 before it is stored
    std::string name;           // the member's own name for it; empty: made from the places
    std::string start;          // province, city or county of the region tables; empty: 全国
    std::string destination;    // optional
    int type = kAnyNoticeType;  // 0 货源, 1 散货, 2 回程, 8 every type
    std::vector<std::string> boxWords;
    std::vector<std::string> words;
    bool notify = true;  // desktop notifications for this lane

    bool operator==(const Lane&) const = default;
};

// The box words the lane dialog offers.
const std::vector<std::string>& KnownBoxWords();

// Words of a typed text: split at blanks (also the full-width one), commas and the
// enumeration comma; empty pieces dropped, duplicates kept once.
std::vector<std::string> SplitLaneWords(std::string_view text);
std::string JoinLaneWords(const std::vector<std::string>& words, std::string_view separator = " ");

// The lane's name as shown: its own, else "上海 → 宁波 40HQ 散货".
std::string LaneTitle(const Lane& lane);

// The list request of the lane: Code, KeyWords and inType as the search scripts take them.
struct LaneQuery {
    std::string code;
    std::string keywords;
    std::string inType;
};
LaneQuery LaneQueryOf(const Lane& lane);

// Every rule a notice must pass to be a match of the lane (the first is the server's list).
std::vector<ListRule> LaneRules(const Lane& lane, const CitiesOfProvince& citiesOf);
bool LaneAdmits(const std::vector<ListRule>& rules, const NoticeKeys& notice);

// A lane made from a notice ("按此线路订阅"): its start place (the notice's region code),
// the first other place of the region tables its text names as the destination, its type and
// the box words its text carries. placeNames: every name of the region tables, longest
// match first is up to the caller (the built-in table's names by default).
Lane LaneFromNotice(const InfoRecord& record, std::string_view startCity,
                    const std::vector<std::string>& placeNames);
// The built-in region table's names (provinces, cities, counties), longest first.
const std::vector<std::string>& BuiltInPlaceNames();

}  // namespace velkor
