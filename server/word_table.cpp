#include "word_table.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "notice_index.h"

namespace velkor::server {
namespace {

constexpr size_t kBitWords = static_cast<size_t>(kWordBlockSize / 64);
constexpr size_t kBitmapBytes = static_cast<size_t>(kWordBlockSize / 8);
// A list of offsets this long or longer is stored as the bitmap (never larger).
constexpr size_t kListLimit = kBitmapBytes / 2;
constexpr int kTypes = 16;  // counts per key: types 0..14, and 15 for any other

int CountType(int type) { return type >= 0 && type < kTypes - 1 ? type : kTypes - 1; }

// Offsets (ascending, each once) encoded: a list of 16-bit little-endian offsets, or the
// bitmap when the list would be as large.
void EncodeOffsets(const std::vector<uint16_t>& offsets, std::string& out) {
    out.clear();
    if (offsets.size() >= kListLimit) {
        out.assign(kBitmapBytes, '\0');
        for (uint16_t o : offsets) out[o / 8] = static_cast<char>(out[o / 8] | (1 << (o % 8)));
        return;
    }
    out.resize(offsets.size() * 2);
    for (size_t i = 0; i < offsets.size(); ++i) {
        out[2 * i] = static_cast<char>(offsets[i] & 0xFF);
        out[2 * i + 1] = static_cast<char>(offsets[i] >> 8);
    }
}

// Sets the block's ids of an encoded row in bits (kBitWords words).
void OrDecoded(std::string_view blob, uint64_t* bits) {
    if (blob.size() == kBitmapBytes) {
        for (size_t w = 0; w < kBitWords; ++w) {
            uint64_t v;
            std::memcpy(&v, blob.data() + w * 8, 8);
            if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
            bits[w] |= v;
        }
        return;
    }
    for (size_t i = 0; i + 1 < blob.size(); i += 2) {
        unsigned o = static_cast<unsigned char>(blob[i]) |
                     static_cast<unsigned>(static_cast<unsigned char>(blob[i + 1])) << 8;
        // A damaged row may name offsets past its block: they are no notice of it.
        if (o >= kWordBlockSize) continue;
        bits[o / 64] |= uint64_t{1} << (o % 64);
    }
}

// Bits (kBitWords words) encoded as EncodeOffsets does.
void EncodeBits(const uint64_t* bits, std::string& out, std::vector<uint16_t>& scratch) {
    scratch.clear();
    for (size_t w = 0; w < kBitWords; ++w) {
        for (uint64_t v = bits[w]; v != 0; v &= v - 1) {
            scratch.push_back(static_cast<uint16_t>(w * 64 + std::countr_zero(v)));
        }
    }
    EncodeOffsets(scratch, out);
}

// The second half of the key of a character alone (see ShortWordKeys).
constexpr int64_t kCharAlone = 0x1FFFFF;

// A row's key: block, then gram (a gram, see ShortWordKeys, takes 42 bits).
int64_t RowKey(int64_t block, int64_t gram) { return block << 42 | gram; }

uint64_t Hash(int64_t key) { return static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull; }

}  // namespace

WordKeyNumbers::WordKeyNumbers() : table_(1 << 12), characters_(0x10000, 0) {}

void WordKeyNumbers::Grow() {
    std::vector<Slot> table(table_.size() * 2);
    size_t mask = table.size() - 1;
    int shift = 64 - std::countr_zero(table.size());
    for (const Slot& e : table_) {
        if (e.key < 0) continue;
        size_t h = Hash(e.key) >> shift;
        while (table[h].key >= 0) h = (h + 1) & mask;
        table[h] = e;
    }
    table_ = std::move(table);
}

int32_t WordKeyNumbers::NumberOf(int64_t key, std::vector<int64_t>& newKeys) {
    int64_t cp = key >> 21;
    bool character = (key & kCharAlone) == kCharAlone && cp < 0x10000;
    if (character && characters_[static_cast<size_t>(cp)] > 0) {
        return characters_[static_cast<size_t>(cp)] - 1;
    }
    size_t mask = table_.size() - 1;
    int shift = 64 - std::countr_zero(table_.size());
    size_t h = Hash(key) >> shift;
    for (; table_[h].key >= 0; h = (h + 1) & mask) {
        if (table_[h].key == key) return table_[h].number;
    }
    int32_t number = count_++;
    lastNotice_.push_back(0);
    newKeys.push_back(key);
    table_[h] = {key, number};
    if (character) characters_[static_cast<size_t>(cp)] = number + 1;
    if (static_cast<size_t>(count_) * 2 > table_.size()) Grow();
    return number;
}

void WordKeyNumbers::Number(std::string_view startCity, std::string_view content,
                            std::vector<int32_t>& numbers, std::vector<int64_t>& newKeys) {
    ++notice_;
    numbers.clear();
    scratch_.clear();
    AppendShortWordKeys(startCity, scratch_);
    AppendShortWordKeys(content, scratch_);
    for (int64_t key : scratch_) {
        int32_t number = NumberOf(key, newKeys);
        auto n = static_cast<size_t>(number);
        if (lastNotice_[n] == notice_) continue;
        lastNotice_[n] = notice_;
        numbers.push_back(number);
    }
}

bool WordGatherer::Add(int64_t id, int type, std::string_view startCity, std::string_view content,
                       WordBlock& done) {
    newKeys_.clear();
    numbers_.Number(startCity, content, numbered_, newKeys_);
    AddKeys(newKeys_);
    return AddNumbered(id, type, numbered_, done);
}

void WordGatherer::AddKeys(const std::vector<int64_t>& newKeys) {
    for (int64_t key : newKeys) {
        keys_.push_back(key);
        offsets_.emplace_back();
        counts_.resize(counts_.size() + kTypes, 0);
    }
}

bool WordGatherer::AddNumbered(int64_t id, int type, const std::vector<int32_t>& numbers,
                               WordBlock& done) {
    bool finished = false;
    int64_t block = id >> kWordBlockBits;
    if (block != block_) {
        finished = Finish(done);
        block_ = block;
    }
    auto offset = static_cast<uint16_t>(id & (kWordBlockSize - 1));
    auto t = static_cast<size_t>(CountType(type));
    for (int32_t number : numbers) {
        auto n = static_cast<size_t>(number);
        std::vector<uint16_t>& list = offsets_[n];
        if (list.empty()) touched_.push_back(number);
        list.push_back(offset);
        ++counts_[n * kTypes + t];
    }
    return finished;
}

bool WordGatherer::Finish(WordBlock& done) {
    done.block = block_;
    done.rows.clear();
    if (touched_.empty()) return false;
    std::sort(touched_.begin(), touched_.end(), [&](int32_t a, int32_t b) {
        return keys_[static_cast<size_t>(a)] < keys_[static_cast<size_t>(b)];
    });
    done.rows.reserve(touched_.size());
    for (int32_t slot : touched_) {
        std::vector<uint16_t>& list = offsets_[static_cast<size_t>(slot)];
        done.rows.emplace_back(keys_[static_cast<size_t>(slot)], std::string());
        EncodeOffsets(list, done.rows.back().second);
        list.clear();
    }
    touched_.clear();
    return true;
}

std::vector<std::pair<int64_t, int64_t>> WordGatherer::TakeCounts() {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (size_t slot = 0; slot < keys_.size(); ++slot) {
        for (int t = 0; t < kTypes; ++t) {
            int64_t& n = counts_[slot * kTypes + static_cast<size_t>(t)];
            if (n > 0) out.emplace_back(keys_[slot] << 4 | t, n);
            n = 0;
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

void WriteWordBlock(Connection& conn, const WordBlock& block, bool merge) {
    if (block.rows.empty()) return;
    if (!merge) {
        // Many rows to a statement: a step per row costs more than the row.
        constexpr size_t kRowsAtOnce = 32;
        size_t i = 0;
        if (block.rows.size() >= kRowsAtOnce) {
            std::string sql = "INSERT INTO word_blocks (block_gram, ids) VALUES (?, ?)";
            for (size_t k = 1; k < kRowsAtOnce; ++k) sql += ", (?, ?)";
            Statement many(conn.Handle(), sql, true);
            for (; i + kRowsAtOnce <= block.rows.size(); i += kRowsAtOnce) {
                for (size_t k = 0; k < kRowsAtOnce; ++k) {
                    const auto& [key, ids] = block.rows[i + k];
                    auto at = static_cast<int>(2 * k);
                    many.Bind(at + 1, RowKey(block.block, key));
                    many.BindBlob(at + 2, ids);
                }
                many.Step();
                many.Reset();
            }
        }
        Statement one(conn.Handle(), "INSERT INTO word_blocks (block_gram, ids) VALUES (?1, ?2)",
                      true);
        for (; i < block.rows.size(); ++i) {
            one.Bind(1, RowKey(block.block, block.rows[i].first));
            one.BindBlob(2, block.rows[i].second);
            one.Step();
            one.Reset();
        }
        return;
    }
    Statement insert(conn.Handle(),
                     "INSERT OR REPLACE INTO word_blocks (block_gram, ids) VALUES (?1, ?2)");
    Statement read(conn.Handle(), "SELECT ids FROM word_blocks WHERE block_gram = ?1", true);
    std::vector<uint64_t> bits(kBitWords);
    std::vector<uint16_t> scratch;
    std::string merged;
    for (const auto& [key, ids] : block.rows) {
        read.Bind(1, RowKey(block.block, key));
        const std::string* out = &ids;
        if (read.Step()) {
            std::fill(bits.begin(), bits.end(), 0);
            OrDecoded(read.Blob(0), bits.data());
            OrDecoded(ids, bits.data());
            EncodeBits(bits.data(), merged, scratch);
            out = &merged;
        }
        read.Reset();
        insert.Bind(1, RowKey(block.block, key));
        insert.BindBlob(2, *out);
        insert.Step();
        insert.Reset();
    }
}

WordIds::WordIds(Connection& conn, std::vector<int64_t> keys, bool up, int64_t above, int64_t below)
    : conn_(conn),
      keys_(std::move(keys)),
      up_(up),
      above_(std::max<int64_t>(above, 0)),
      below_(below) {
    std::sort(keys_.begin(), keys_.end());
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
    if (keys_.empty() || below_ <= above_ + 1) {
        done_ = true;
        return;
    }
    int64_t first = (above_ + 1) >> kWordBlockBits, last = (below_ - 1) >> kWordBlockBits;
    block_ = up_ ? first : last;
    lastBlock_ = up_ ? last : first;
    bits_.assign(kBitWords, 0);
    one_.assign(kBitWords, 0);
}

WordIds::~WordIds() = default;

bool WordIds::LoadBlock() {
    if (read_ == nullptr && !done_) {
        read_ = std::make_unique<Statement>(
            conn_.Handle(), "SELECT ids FROM word_blocks WHERE block_gram = ?1", true);
    }
    Statement& read = *read_;
    while (!done_) {
        int64_t block = block_;
        if (block == lastBlock_) {
            done_ = true;
        } else {
            block_ += up_ ? 1 : -1;
        }
        std::fill(bits_.begin(), bits_.end(), ~uint64_t{0});
        std::vector<uint64_t>& one = one_;
        bool all = true;
        for (int64_t key : keys_) {
            read.Bind(1, RowKey(block, key));
            if (!read.Step()) {
                all = false;
                read.Reset();
                break;
            }
            std::fill(one.begin(), one.end(), 0);
            OrDecoded(read.Blob(0), one.data());
            read.Reset();
            for (size_t w = 0; w < kBitWords; ++w) bits_[w] &= one[w];
        }
        if (!all) continue;
        base_ = block << kWordBlockBits;
        // Only ids strictly between the bounds.
        for (size_t w = 0; w < kBitWords; ++w) {
            int64_t lo = base_ + static_cast<int64_t>(w) * 64, hi = lo + 63;
            if (lo > above_ && hi < below_) continue;
            if (hi <= above_ || lo >= below_) {
                bits_[w] = 0;
                continue;
            }
            uint64_t mask = ~uint64_t{0};
            if (above_ >= lo) mask &= ~uint64_t{0} << (above_ - lo + 1);
            if (below_ <= hi) mask &= (uint64_t{1} << (below_ - lo)) - 1;
            bits_[w] &= mask;
        }
        word_ = up_ ? 0 : static_cast<int64_t>(kBitWords) - 1;
        cur_ = bits_[static_cast<size_t>(word_)];
        return true;
    }
    return false;
}

int64_t WordIds::Next() {
    while (true) {
        if (word_ >= 0 && word_ < static_cast<int64_t>(kBitWords)) {
            while (cur_ == 0) {
                word_ += up_ ? 1 : -1;
                if (word_ < 0 || word_ >= static_cast<int64_t>(kBitWords)) break;
                cur_ = bits_[static_cast<size_t>(word_)];
            }
            if (cur_ != 0) {
                int bit = up_ ? std::countr_zero(cur_) : 63 - std::countl_zero(cur_);
                cur_ &= ~(uint64_t{1} << bit);
                return base_ + word_ * 64 + bit;
            }
        }
        if (!LoadBlock()) return 0;
    }
}

void AddWordBits(Connection& conn, int64_t key, int64_t upTo, std::vector<uint64_t>& bits) {
    if (upTo <= 0) return;
    Statement read(conn.Handle(), "SELECT ids FROM word_blocks WHERE block_gram = ?1", true);
    std::vector<uint64_t> one(kBitWords);
    for (int64_t block = 0; block <= upTo >> kWordBlockBits; ++block) {
        read.Bind(1, RowKey(block, key));
        if (read.Step()) {
            std::fill(one.begin(), one.end(), 0);
            OrDecoded(read.Blob(0), one.data());
            auto first = static_cast<size_t>(block) * kBitWords;
            // Ids past upTo are left out.
            int64_t lastId = std::min(upTo, ((block + 1) << kWordBlockBits) - 1);
            auto lastWord = static_cast<size_t>(lastId / 64);
            if (bits.size() <= lastWord) bits.resize(lastWord + 1, 0);
            for (size_t w = 0; first + w <= lastWord; ++w) {
                uint64_t v = one[w];
                if (first + w == lastWord && lastId % 64 != 63) {
                    v &= (uint64_t{1} << (lastId % 64 + 1)) - 1;
                }
                bits[first + w] |= v;
            }
        }
        read.Reset();
    }
}

void ClearWordTable(Connection& conn) { conn.Exec("DELETE FROM word_blocks"); }

}  // namespace velkor::server
