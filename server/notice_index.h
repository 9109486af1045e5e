#pragma once
// What is kept beside each notice so that lists need no scan: the region names its start city
// or text contains (notice_places) and running counts (board_counts), written in the same
// transaction as the notice; and the trigrams of its text and start city for longer keywords
// (notice_words, FTS5), added in batches shortly after (a transaction per notice would cost a
// segment each). Notices above WordsUpTo are not in notice_words yet: a list scans them.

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

// The highest notice id whose words are indexed.
int64_t WordsUpTo(Connection& conn);
// Indexes the words of up to `limit` notices after WordsUpTo; returns how many it did.
int64_t IndexPendingWords(Connection& conn, int64_t limit);

// The running counts.
int64_t StoredNotices(Connection& conn);
int64_t DeletedNotices(Connection& conn);
int64_t NoticesOfDay(Connection& conn, int64_t dayStart);

}  // namespace velkor::server
