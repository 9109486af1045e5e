#pragma once
// What is kept beside each notice so that lists need no scan: the region names its start city
// or text contains (notice_places), the trigrams of its text and start city for longer
// keywords (notice_words, FTS5), and running counts (board_counts). All of it is written in
// the same transaction as the notice.

#include <cstdint>

#include "board_types.h"
#include "place_matcher.h"
#include "sqlite_db.h"

namespace velkor::server {

// Index rows and counts of a notice just stored under n.id.
void IndexNotice(Connection& conn, const PlaceMatcher& places, const Notice& n);
// A notice has just been marked deleted.
void CountDeletion(Connection& conn);

// Builds the index over every stored notice when it was built with other names or not at
// all (a board from before the index, or changed region tables). True when it did.
bool EnsureNoticeIndex(Connection& conn, const PlaceMatcher& places);

// The running counts.
int64_t StoredNotices(Connection& conn);
int64_t DeletedNotices(Connection& conn);
int64_t NoticesOfDay(Connection& conn, int64_t dayStart);

}  // namespace velkor::server
