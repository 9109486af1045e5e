#pragma once
// Which notices a list request selects, and the SQL that selects them.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "board_types.h"
#include "sqlite_db.h"
#include "wire/list_rule.h"

namespace velkor::server {

// The Code, KeyWords and inType rule shared with the client (wire/list_rule.h), plus the
// publisher and collection lists, which only the server selects by.
struct ListQuery : ListRule {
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
