#pragma once
// Synthetic notices in bulk (--generate N), so a board of any size is one command away: spread
// like the demo board over cities, counties, types, members and the last week, with some dealt
// and deleted.

#include <cstdint>

#include "region_data.h"
#include "sqlite_db.h"

namespace velkor::server {

// Adds `count` notices (and the members who publish them, once) with their index rows.
void GenerateNotices(Database& db, const RegionData& regions, int64_t count, int64_t now,
                     uint64_t seed);

}  // namespace velkor::server
