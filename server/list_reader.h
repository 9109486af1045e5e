#pragma once
// Lists read by key from the indexes: a list is a merge of ordered id streams (the place index,
// the Code column, the word index, or a scan when nothing else applies), and its count and
// page positions come from a rank table per list that only ever grows at the top, since notices
// are never removed and never change what they match.
//
// Once prepared, the ids of every region name, every Code and the whole board are also held in
// memory (four bytes per notice and list it is on): a list of places, first asked for or not,
// is then counted and marked from memory in a millisecond or two instead of stepping through
// the place index.

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "helper_threads.h"
#include "notice_filter.h"
#include "notice_texts.h"
#include "place_matcher.h"
#include "sqlite_db.h"

namespace velkor::server {

struct NoticePage {
    int64_t total = 0;
    std::vector<Notice> notices;
};

// Reads inside the caller's read transaction. Not for collections (they also shrink).
class ListReader {
  public:
    explicit ListReader(const PlaceMatcher& places, size_t maxLists = 512)
        : places_(places), maxLists_(maxLists) {}

    NoticePage FirstPage(Connection& conn, const ListQuery& query, int limit);
    std::vector<Notice> PageAt(Connection& conn, const ListQuery& query, int64_t start,
                               int64_t clientTotal, int limit);
    std::vector<Notice> NewerThan(Connection& conn, const ListQuery& query,
                                  std::optional<int64_t> afterId, int limit);

    // Every matching id, newest first (tests compare it with the scan).
    std::vector<int64_t> AllIds(Connection& conn, const ListQuery& query);

    static Notice ReadById(Connection& conn, int64_t id);

    // Reads the places and Code of every stored notice into memory (a second or two at a
    // million notices; meant for a background thread, requests meanwhile read the place
    // index), or, once done, the notices stored since. Each request also adds those first.
    void Prepare(Connection& conn);
    // Once prepared: reads which notices hold each common word of one or two characters into
    // memory (bits by id; seconds at a million notices, so not before the first requests:
    // searches meanwhile read the word index), and every notice's start city and text, or,
    // once done, adds the notices they miss.
    void PrepareSearches(Connection& conn);

    // Ids of each region name, each Code and the whole board, oldest first, as
    // id << 3 | type (type 7 for types past 6, which no list of one type asks for).
    struct Postings {
        std::unordered_map<int, std::vector<uint32_t>> places;
        std::unordered_map<std::string, std::vector<uint32_t>> codes;
        std::vector<uint32_t> all;
        std::vector<std::vector<uint64_t>> types;  // the ids of each type up to 6, as bits
        // The notices holding each common word of one or two characters (by key, see
        // ShortWordKey; one on at least 1 notice in kDenseWord when prepared), as bits by id:
        // several such words are counted together without reading their index.
        std::unordered_map<int64_t, std::vector<uint64_t>> shortWords;
        int64_t shortWordsUpTo = 0;  // the bits hold the notices up to this id
        bool shortWordsBuilt = false;
        // Every notice's start city and text once built (see PrepareSearches): a keyword of
        // four characters or more is found from the bits of its pairs and checked here.
        NoticeTexts texts;
        bool textsBuilt = false;
        int64_t upTo = 0;  // notices up to this id are in
    };

  private:
    // Bottom ranks: the oldest matching notice has rank 1. marks[i] is the id of rank
    // (i + 1) * kBlock.
    struct Ranks {
        std::mutex mutex;
        int64_t upTo = 0;  // ids up to this one are counted
        int64_t total = 0;
        std::vector<int64_t> marks;
    };
    // The count at the snapshot whose newest id is `newest`, and the nearest mark at or below
    // `belowRank` (id 0 at rank 0 when there is none).
    struct Position {
        int64_t total = 0;
        int64_t markId = 0;
        int64_t markRank = 0;
    };
    Position Locate(Connection& conn, const ListQuery& query, const Postings* postings,
                    int64_t newest, int64_t belowRank);
    std::shared_ptr<Ranks> RanksOf(const std::string& key);
    // The ids of a search the indexes answer exactly (see CountedFromIds) as bits by id,
    // unless its rank table is at hand anyway; nothing otherwise.
    std::optional<std::vector<uint64_t>> SearchIds(Connection& conn, const ListQuery& query,
                                                   const Postings* postings, int64_t newest);

    // Fills empty postings up to `newest` from the place index when it is built for these
    // names; false when the ids are too large.
    bool BuildPostings(Connection& conn, Postings& p, int64_t newest);
    using ShortWordBits = std::unordered_map<int64_t, std::vector<uint64_t>>;
    void BuildShortWords(Connection& conn, ShortWordBits& words, int64_t newest);
    static void AddShortWords(Connection& conn, ShortWordBits& words, int64_t above, int64_t upTo);
    // Adds the start city and text of the notices after `above` up to `upTo`.
    static void AddTexts(Connection& conn, NoticeTexts& texts, int64_t above, int64_t upTo);
    // Adds the notices after p.upTo up to `newest`; false when their ids are too large.
    bool AddToPostings(Connection& conn, Postings& p, int64_t newest);
    // The postings covering `newest`, held shared until the returned lock goes; null before
    // Prepare.
    const Postings* PostingsFor(Connection& conn, int64_t newest,
                                std::shared_lock<std::shared_mutex>& lock);

    const PlaceMatcher& places_;
    size_t maxLists_;
    std::shared_mutex postingsMutex_;
    std::unique_ptr<Postings> postings_;
    std::mutex mutex_;
    std::list<std::string> recent_;  // most recently used first
    std::unordered_map<std::string,
                       std::pair<std::shared_ptr<Ranks>, std::list<std::string>::iterator>>
        lists_;
    // Check the candidates of a longer keyword beside the request's own thread.
    HelperThreads helpers_{HelperThreads::ForThisMachine(3)};
};

}  // namespace velkor::server
