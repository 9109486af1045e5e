#pragma once
// The member's lanes as other windows read them (a chart of a lane, an export of its
// matches): read-only. The lanes module implements it; the composition root hands it on.

#include <cstdint>
#include <string>
#include <vector>

#include "model/info_record.h"
#include "wire/list_rule.h"

namespace velkor {

class LaneDirectory {
  public:
    struct Entry {
        std::int64_t id = 0;
        std::string name;  // as the panel shows it
        // A notice is on the lane when every rule admits it (`ListAdmits`); the first rule
        // is the list the server is asked for.
        std::vector<ListRule> rules;
    };

    virtual ~LaneDirectory() = default;
    virtual std::vector<Entry> LaneEntries() const = 0;
    // The lane's matches seen since the login, newest first (the notices' fields as the
    // server listed them; Msg_Type holds the type code).
    virtual std::vector<InfoRecord> LaneMatches(std::int64_t laneId) const = 0;
};

}  // namespace velkor
