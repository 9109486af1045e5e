#pragma once
// The word index of the notices: for each block of kWordBlockSize consecutive ids and each key
// of a short word (a character alone or a pair of neighbouring characters, see ShortWordKeys),
// which notices of the block hold it, as one row of word_blocks. The ids of a row are a sorted
// list of 16-bit offsets in the block or, when that would be larger, a bitmap of the block.
// Rows are keyed by block first, so a bulk load appends whole blocks and the indexing of new
// notices only rewrites the rows of the last block or two. A longer keyword's candidates are
// the notices holding all its pairs of characters (each to be checked against the text).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sqlite_db.h"

namespace velkor::server {

constexpr int kWordBlockBits = 14;
constexpr int64_t kWordBlockSize = int64_t{1} << kWordBlockBits;

// One block's rows, (key, ids) sorted by key.
struct WordBlock {
    int64_t block = -1;
    std::vector<std::pair<int64_t, std::string>> rows;
};

// Numbers the keys of notices in the order they are first seen: the part of gathering the
// words that needs no ids, so that it can run on another thread than the storing.
class WordKeyNumbers {
  public:
    WordKeyNumbers();
    // The numbers of a notice's keys, each once; keys seen for the first time are appended to
    // `newKeys` in the order of their numbers.
    void Number(std::string_view startCity, std::string_view content, std::vector<int32_t>& numbers,
                std::vector<int64_t>& newKeys);

  private:
    struct Slot {
        int64_t key = -1;  // -1: empty
        int32_t number = 0;
    };
    int32_t NumberOf(int64_t key, std::vector<int64_t>& newKeys);
    void Grow();

    int64_t notice_ = 0;               // a stamp per notice, so each key counts once per notice
    int32_t count_ = 0;                // numbers given
    std::vector<int64_t> lastNotice_;  // by number: the stamp of the last notice holding it
    std::vector<Slot> table_;          // open addressing by the key's hash
    // The numbers (+ 1) of the characters of the basic plane alone, by code point: most keys.
    std::vector<int32_t> characters_;
    std::vector<int64_t> scratch_;
};

// Gathers the keys of notices given in ascending id order into encoded blocks, and counts the
// notices per key and type (for gram_counts).
class WordGatherer {
  public:
    // Adds a notice. When its id lies past the block gathered so far, that block is encoded
    // into `done` first and true returned.
    bool Add(int64_t id, int type, std::string_view startCity, std::string_view content,
             WordBlock& done);
    // The same with the keys numbered elsewhere (by one WordKeyNumbers, its new keys handed
    // over first, in order).
    void AddKeys(const std::vector<int64_t>& newKeys);
    bool AddNumbered(int64_t id, int type, const std::vector<int32_t>& numbers, WordBlock& done);
    // Encodes the block gathered so far (true when it held any id).
    bool Finish(WordBlock& done);
    // Notices per key and type so far, as (key << 4 | type, count) sorted, and forgets them.
    std::vector<std::pair<int64_t, int64_t>> TakeCounts();

  private:
    WordKeyNumbers numbers_;
    std::vector<int32_t> numbered_;
    std::vector<int64_t> newKeys_;
    int64_t block_ = -1;
    std::vector<int64_t> keys_;                   // by number
    std::vector<std::vector<uint16_t>> offsets_;  // by number: offsets in the block
    std::vector<int64_t> counts_;                 // by number * 16 + type
    std::vector<int32_t> touched_;                // numbers with offsets in this block
};

// Writes a gathered block: inserted as it is, or with `merge` united with the rows the block
// has already (the last block of a board, filled a round at a time).
void WriteWordBlock(Connection& conn, const WordBlock& block, bool merge);

// The ids of notices in the word index holding every one of `keys`, strictly between two
// bounds, ascending (`up`) or descending, read a block at a time as they are asked for.
class WordIds {
  public:
    WordIds(Connection& conn, std::vector<int64_t> keys, bool up, int64_t above, int64_t below);
    ~WordIds();
    WordIds(const WordIds&) = delete;
    WordIds& operator=(const WordIds&) = delete;
    // The next id; 0 at the end.
    int64_t Next();

  private:
    bool LoadBlock();

    Connection& conn_;
    std::unique_ptr<Statement> read_;
    std::vector<int64_t> keys_;
    bool up_;
    int64_t above_, below_;
    int64_t block_ = 0, lastBlock_ = 0;  // the next block to read, the last one
    bool done_ = false;
    std::vector<uint64_t> bits_;  // the current block's ids
    std::vector<uint64_t> one_;   // one key's ids in the block being read
    int64_t base_ = 0;            // the id of the current block's first bit
    int64_t word_ = -1;           // the current bit word
    uint64_t cur_ = 0;
};

// Sets, in bits by id, the ids up to `upTo` of the notices holding `key`.
void AddWordBits(Connection& conn, int64_t key, int64_t upTo, std::vector<uint64_t>& bits);

// Empties the word index.
void ClearWordTable(Connection& conn);

}  // namespace velkor::server
