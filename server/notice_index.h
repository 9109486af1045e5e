#pragma once
// What is kept beside each notice so that lists need no scan: the region names its start city
// or text contains (notice_places) and running counts (board_counts), written in the same
// transaction as the notice; and the characters and pairs of characters of its text and start
// city (the word blocks, see word_table.h) with their counts (gram_counts), added in batches
// shortly after. Notices above WordsUpTo are not in those tables yet: a list checks them
// directly.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "board_types.h"
#include "place_matcher.h"
#include "sqlite_db.h"

namespace velkor::server {

// The region names (numbers) a notice's start city or text contains, sorted, each once.
void FindPlaces(const PlaceMatcher& places, std::string_view startCity, std::string_view content,
                std::vector<int>& hits);

// One notice_places row.
struct PlaceRow {
    int place = 0;
    int type = 0;
    int64_t id = 0;
};

// What a bulk load of notices (rows stored with InsertRow, ids above every indexed notice)
// still owes the index: their place rows and counts. The words follow from the rows.
struct BulkIndex {
    std::vector<PlaceRow> rows;
    int64_t notices = 0;
    std::map<int64_t, int64_t> perDay;  // start of day -> notices
    // When the load wrote the word blocks of its notices itself: the last of them, and their
    // notices per key and type (see WordGatherer::TakeCounts).
    int64_t wordsUpTo = 0;
    std::vector<std::pair<int64_t, int64_t>> wordCounts;
};
// Writes it all, indexes the words of the notices not indexed yet and marks the index as built
// for `places` again (see InvalidateNoticeIndex).
void FinishBulkIndex(Connection& conn, const PlaceMatcher& places, BulkIndex& bulk);

// Index rows and counts of a notice just stored under n.id.
void IndexNotice(Connection& conn, const PlaceMatcher& places, const Notice& n);
// The same with the places already found (FindPlaces), so a publisher can look for them
// before it takes the writer's turn.
void IndexNoticeAt(Connection& conn, const Notice& n, const std::vector<int>& hits);
// IndexNoticeAt in two parts, for a writer that counts many notices at once: the place rows
// of one notice, and the counts of `added` notices stored on the day that starts at
// `dayStart` (none of them deleted).
void IndexNoticePlaces(Connection& conn, const Notice& n, const std::vector<int>& hits);
void CountStoredNotices(Connection& conn, int64_t dayStart, int64_t added);
// A notice has just been marked deleted.
void CountDeletion(Connection& conn);

// Marks the index as built for no names: the next EnsureNoticeIndex rebuilds it whole, also
// after a crash in between (a bulk load stores rows first and indexes them at the end).
void InvalidateNoticeIndex(Connection& conn);

// Whether the index is built for `places` (notice_places then holds what they find).
bool PlacesIndexedFor(Connection& conn, const PlaceMatcher& places);

// Builds the index over every stored notice when it was built with other names or not at
// all (a board from before the index, or changed region tables), and indexes the words again
// on a board from before the word blocks (dropping its full-text tables). True when it did.
bool EnsureNoticeIndex(Connection& conn, const PlaceMatcher& places);

// The words of a text as tokens, a readable form of their keys (below): "u<hex>" for each
// character and "g<hex>x<hex>" for each pair of neighbouring characters (hex code points), each
// once per notice. The tokens of a notice's start city and text, and the token of a short word
// (empty for a word of another length).
std::string ShortWordTokens(std::string_view startCity, std::string_view content);
std::string ShortWordToken(std::string_view word);
// How many notices of `type` (8: of any type) up to WordsUpTo hold the word of one or two
// characters: kept per key with every indexing round (gram_counts), so a search of a short
// word is counted without reading its notices.
int64_t ShortWordCount(Connection& conn, std::string_view word, int type);

// Keywords of one or two characters are found through keys, the words of the word blocks (see
// word_table.h): the keys of a notice's start city and text (sorted, each once), the key of a
// word of one or two characters (-1 for a word of another length), and a key's token.
void ShortWordKeys(std::string_view startCity, std::string_view content,
                   std::vector<int64_t>& keys);
int64_t ShortWordKey(std::string_view word);
std::string ShortWordKeyToken(int64_t key);
// The keys of one text, unsorted and possibly repeated; the keys of the pairs of a word (sorted,
// each once: a text holding the word holds them all).
void AppendShortWordKeys(std::string_view text, std::vector<int64_t>& keys);
std::vector<int64_t> WordPairKeys(std::string_view word);

// The highest notice id whose words are indexed.
int64_t WordsUpTo(Connection& conn);
// Indexes the words of up to `limit` notices after WordsUpTo; returns how many it did.
int64_t IndexPendingWords(Connection& conn, int64_t limit);

// The running counts.
int64_t StoredNotices(Connection& conn);
int64_t DeletedNotices(Connection& conn);
int64_t NoticesOfDay(Connection& conn, int64_t dayStart);

}  // namespace velkor::server
