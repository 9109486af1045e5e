#pragma once
// The board's tables: members, notices, marks, collections, friends, presence, messages,
// sessions.

#include <cstdint>
#include <string_view>

#include "sqlite_db.h"

namespace velkor::server {

// The hash of a notice's text kept beside it, for the duplicate rule.
int64_t ContentHash(std::string_view text);

// Creates the tables and indexes that do not exist yet, and brings those of an older board up
// to date.
void CreateSchema(Connection& conn);

// Drops the secondary indexes of the notices table, so that a bulk load appends rows only;
// CreateSchema builds them again (sorting once instead of inserting row by row).
void DropNoticeIndexes(Connection& conn);

// True when the database holds neither members nor notices (a new board).
bool IsEmptyBoard(Connection& conn);

}  // namespace velkor::server
