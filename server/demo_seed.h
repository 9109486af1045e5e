#pragma once
// The demo board: members with complete records (among them the documented demo accounts),
// a few thousand notices of the trade over the last week, marks, collections, friends and a
// chat history for "demo". The same on every run apart from the times, which end at `now`.

#include <cstdint>

#include "region_data.h"
#include "sqlite_db.h"

namespace velkor::server {

void SeedDemoBoard(Database& db, const RegionData& regions, int64_t now);

}  // namespace velkor::server
