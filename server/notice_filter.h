#pragma once
// Which notices a list request selects, and the SQL that selects them.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "board_types.h"
#include "sqlite_db.h"

namespace velkor::server {

struct ListQuery {
    // Code: a notice matches a place when the place equals its Msg_Code, occurs in its start
    // city or occurs in its text. No places means the whole country.
    std::vector<std::string> places;
    // Further Msg_Code values that match (the cities of a province named in `places`).
    std::vector<std::string> placeCodes;
    // KeyWords: a notice matches when any word occurs in its text or start city. No words
    // means no keyword condition.
    std::vector<std::string> keywords;
    int type = kAllTypes;
    std::optional<int64_t> publisher;  // Msg_Flag of GetInfoByID
    std::optional<int64_t> collector;  // the member whose collection is listed
};

// A name for the list a query shows (collections aside): equal for equal lists.
std::string ListKey(const ListQuery& query);

// Whether a notice is on the list of `query` by the Code and KeyWords rules (collections
// aside: a collected notice may match or not). The rule the indexed lists must agree with.
bool Matches(const ListQuery& query, const Notice& n);

// The FROM and WHERE part of a list query over `notices n`, with its values in bind order.
struct SqlFilter {
    std::string fromWhere;
    std::vector<std::variant<int64_t, std::string>> values;

    // Binds the values to st starting at parameter 1; returns the next free index.
    int BindTo(Statement& st) const;
};

SqlFilter BuildFilter(const ListQuery& query);

}  // namespace velkor::server
