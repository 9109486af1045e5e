#include "list_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include "notice_index.h"
#include "word_table.h"

namespace velkor::server {
namespace {

constexpr int64_t kBlock = 64;
// Postings hold id << kTypeBits | type; types past kOddType (none are published) are kOddType
// and found by lists of every type only.
constexpr int kTypeBits = 3;
constexpr uint32_t kOddType = (1u << kTypeBits) - 1;
constexpr int64_t kMaxPostedId = (int64_t{1} << (32 - kTypeBits)) - 1;

using Postings = ListReader::Postings;

// Where the postings of `id` start, as a bound for any id (wider than a posting, so the bound
// past the largest id does not wrap).
uint64_t PostingKey(int64_t id) {
    return static_cast<uint64_t>(std::clamp<int64_t>(id, 0, kMaxPostedId + 1)) << kTypeBits;
}

uint32_t Entry(int64_t id, int64_t type) {
    return static_cast<uint32_t>(id << kTypeBits) |
           (type >= 0 && type < kOddType ? static_cast<uint32_t>(type) : kOddType);
}
constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();
// A short word on at least one notice in this many is held as bits in memory (a bitmap is then
// at most as large as a list of its ids).
constexpr int64_t kDenseWord = 32;

void SetBit(std::vector<uint64_t>& bits, int64_t id) {
    auto word = static_cast<size_t>(id / 64);
    if (word >= bits.size()) bits.resize(std::max(word + 1, bits.size() * 3 / 2));
    bits[word] |= uint64_t{1} << (id % 64);
}

void AddToAll(Postings& p, uint32_t entry) {
    p.all.push_back(entry);
    uint32_t type = entry & kOddType;
    if (type == kOddType) return;
    if (p.types.size() < kOddType) p.types.resize(kOddType);
    SetBit(p.types[type], entry >> kTypeBits);
}
// Pages of a search this close to the top are read by skipping from the top.
constexpr int64_t kNearTop = 1000;
// Words of this many characters or more are found through the pairs of their characters in the
// word index and checked against the text; shorter ones that are no region name are found
// exactly by their own key.
constexpr size_t kTrigram = 3;

enum class Order { Down, Up };

// Ids of one condition in one order, strictly between two bounds; 0 at the end.
class IdStream {
  public:
    virtual ~IdStream() = default;
    virtual int64_t Next() = 0;
};

// Statements of the form "... ?1 key ... ?2 < id < ?3 ... ?4 type ... ORDER BY id".
class SqlStream : public IdStream {
  public:
    template <typename Key>
    SqlStream(Connection& conn, const std::string& sql, const Key& key, int64_t above,
              int64_t below, int type)
        : st_(conn.Prepared(sql)) {
        st_->BindAll(key, above, below, int64_t{type});
    }
    Connection::Cached& Statement() { return st_; }
    int64_t Next() override { return st_->Step() ? st_->Int(0) : 0; }

  private:
    Connection::Cached st_;
};

// One list of postings (or none) between two ids.
class MemoryStream : public IdStream {
  public:
    MemoryStream(const std::vector<uint32_t>* list, Order order, int64_t above, int64_t below,
                 int type)
        : order_(order), type_(type) {
        if (list == nullptr) return;
        begin_ = std::lower_bound(list->begin(), list->end(),
                                  PostingKey(std::max<int64_t>(above, -1) + 1));
        end_ = std::lower_bound(begin_, list->end(), PostingKey(below));
        if (above >= kMaxPostedId) begin_ = end_;
    }
    int64_t Next() override {
        while (begin_ != end_) {
            uint32_t e = order_ == Order::Up ? *begin_++ : *--end_;
            if (type_ == kAnyNoticeType || static_cast<int>(e & kOddType) == type_) {
                return static_cast<int64_t>(e >> kTypeBits);
            }
        }
        return 0;
    }

  private:
    std::vector<uint32_t>::const_iterator begin_{}, end_{};
    Order order_;
    int type_;
};

// The old filter, for conditions no index covers.
class ScanStream : public IdStream {
  public:
    ScanStream(Connection& conn, const ListQuery& q, Order order, int64_t above, int64_t below)
        : st_(conn.Prepare(ScanSql(q, order))) {
        SqlFilter f = BuildFilter(q);
        int next = f.BindTo(st_);
        st_.Bind(next, above).Bind(next + 1, below);
    }
    int64_t Next() override { return st_.Step() ? st_.Int(0) : 0; }

  private:
    static std::string ScanSql(const ListQuery& q, Order order) {
        return "SELECT n.id" + BuildFilter(q).fromWhere +
               " AND n.id > ? AND n.id < ? ORDER BY n.id " +
               (order == Order::Down ? "DESC" : "ASC");
    }
    Statement st_;
};

// The union of several streams of the same order, each id once.
class MergeStream : public IdStream {
  public:
    MergeStream(std::vector<std::unique_ptr<IdStream>> parts, Order order)
        : parts_(std::move(parts)), heads_(parts_.size()), order_(order) {
        for (size_t i = 0; i < parts_.size(); ++i) heads_[i] = parts_[i]->Next();
    }
    int64_t Next() override {
        int64_t best = 0;
        for (int64_t h : heads_) {
            if (h == 0) continue;
            if (best == 0 || (order_ == Order::Down ? h > best : h < best)) best = h;
        }
        if (best == 0) return 0;
        for (size_t i = 0; i < parts_.size(); ++i) {
            if (heads_[i] == best) heads_[i] = parts_[i]->Next();
        }
        return best;
    }

  private:
    std::vector<std::unique_ptr<IdStream>> parts_;
    std::vector<int64_t> heads_;
    Order order_;
};

// Keeps the ids whose text or start city contains one of the words (keywords beside places):
// checked in memory when the texts are held, in the row otherwise.
class WordFilter : public IdStream {
  public:
    WordFilter(Connection& conn, std::unique_ptr<IdStream> inner,
               const std::vector<std::string>& words, const Postings* postings)
        : conn_(conn),
          inner_(std::move(inner)),
          words_(words),
          texts_(postings != nullptr && postings->textsBuilt ? &postings->texts : nullptr) {}
    int64_t Next() override {
        for (int64_t id = inner_->Next(); id != 0; id = inner_->Next()) {
            for (const auto& word : words_) {
                if (texts_ != nullptr && id <= texts_->UpTo() && NoticeTexts::Checks(word)) {
                    if (texts_->Contains(id, word)) return id;
                    continue;
                }
                auto st = conn_.Prepared(
                    "SELECT 1 FROM notices WHERE id = ?1 AND (instr(content, ?2) > 0 OR "
                    "instr(start_city, ?2) > 0)");
                st->BindAll(id, word);
                if (st->Step()) return id;
            }
        }
        return 0;
    }

  private:
    Connection& conn_;
    std::unique_ptr<IdStream> inner_;
    const std::vector<std::string>& words_;
    const NoticeTexts* texts_;
};

std::vector<std::string> Utf8Chars(const std::string& text) {
    std::vector<std::string> chars;
    for (size_t i = 0; i < text.size();) {
        size_t len = 1;
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0xF0) {
            len = 4;
        } else if (c >= 0xE0) {
            len = 3;
        } else if (c >= 0xC0) {
            len = 2;
        }
        chars.push_back(text.substr(i, len));
        i += len;
    }
    return chars;
}

const char* Dir(Order order) { return order == Order::Down ? "DESC" : "ASC"; }

std::string PlaceSql(Order o) {
    return std::string(
               "SELECT info_id FROM notice_places WHERE place = ?1 AND info_id > ?2 AND "
               "info_id < ?3 AND (?4 = 8 OR type = ?4) ORDER BY info_id ") +
           Dir(o);
}
std::string CodeSql(Order o) {
    return std::string(
               "SELECT id FROM notices INDEXED BY notices_code WHERE code = ?1 AND id > ?2 AND "
               "id < ?3 AND (?4 = 8 OR type = ?4) ORDER BY id ") +
           Dir(o);
}
// Ids from the word index: the notices holding every key, of the type (checked in the row
// unless the list is of every type) and, with a word to check, whose text or start city holds
// it.
class WordStream : public IdStream {
  public:
    WordStream(Connection& conn, std::vector<int64_t> keys, Order order, int64_t above,
               int64_t below, int type, std::string check)
        : ids_(conn, std::move(keys), order == Order::Up, above, below), word_(std::move(check)) {
        if (type == kAnyNoticeType && word_.empty()) return;
        check_.emplace(conn.Prepared(
            "SELECT 1 FROM notices WHERE id = ?1 AND (?2 = 8 OR type = ?2) AND (?3 = '' OR "
            "instr(content, ?3) > 0 OR instr(start_city, ?3) > 0)"));
        type_ = type;
    }
    int64_t Next() override {
        for (int64_t id = ids_.Next(); id != 0; id = ids_.Next()) {
            if (!check_) return id;
            Statement& st = **check_;
            st.BindAll(id, int64_t{type_}, word_);
            bool holds = st.Step();
            st.Reset();
            if (holds) return id;
        }
        return 0;
    }

  private:
    WordIds ids_;
    std::string word_;
    int type_ = kAnyNoticeType;
    std::optional<Connection::Cached> check_;
};

// The ids of a word of one or two characters from the index, strictly between two bounds: the
// one place the short-word index is read for a list.
std::unique_ptr<IdStream> ShortWordIds(Connection& conn, Order order, const std::string& word,
                                       int64_t above, int64_t below, int type) {
    return std::make_unique<WordStream>(conn, std::vector<int64_t>{ShortWordKey(word)}, order,
                                        above, below, type, std::string());
}

// The ids of a longer word from the index: the notices holding all its pairs of characters,
// each checked against its text.
std::unique_ptr<IdStream> LongWordIds(Connection& conn, Order order, const std::string& word,
                                      int64_t above, int64_t below, int type) {
    return std::make_unique<WordStream>(conn, WordPairKeys(word), order, above, below, type, word);
}
// Notices whose words are not indexed yet.
std::string TailSql(Order o) {
    return std::string(
               "SELECT id FROM notices WHERE id > ?2 AND id < ?3 AND (?4 = 8 OR type = ?4) AND "
               "(instr(content, ?1) > 0 OR instr(start_city, ?1) > 0) ORDER BY id ") +
           Dir(o);
}
std::string AllSql(Order o) {
    return std::string(
               "SELECT id FROM notices WHERE ?1 = ?1 AND id > ?2 AND id < ?3 AND (?4 = 8 OR "
               "type = ?4) ORDER BY id ") +
           Dir(o);
}

// Whether a keyword of three characters or more that is no region name is found in memory for
// the notices up to `upTo` (lists of a type the postings tell, or of every type): from the bits
// of its pairs of characters (or the ids of its rarest pair), each candidate checked in the
// texts held.
bool LongWordHeld(const PlaceMatcher& places, const std::string& word, const Postings* p,
                  int64_t upTo, int type) {
    if (p == nullptr || !p->textsBuilt || !p->shortWordsBuilt || upTo > kMaxPostedId ||
        p->texts.UpTo() < upTo || p->shortWordsUpTo < upTo ||
        (type != kAnyNoticeType && (type < 0 || type >= static_cast<int>(kOddType))) ||
        !NoticeTexts::Checks(word) || places.IdOf(word)) {
        return false;
    }
    return Utf8Chars(word).size() >= kTrigram;
}

// The ids of a LongWordHeld keyword strictly between two bounds. A text holding the word holds
// each pair of its characters: the candidates are the ids in the bits of all its common pairs
// or, when a pair is rare (not held), the ids of the rarest one from the index (and those past
// the index) filtered by the bits; each candidate is then checked in its text.
// Candidates with their texts on the way to the cache: the texts and their positions lie far
// apart in memory, so the positions of the next N candidates and the texts of the next N / 2
// are fetched while one is checked.
template <size_t N>
class TextsAhead {
  public:
    explicit TextsAhead(const NoticeTexts& texts) : texts_(texts) {}
    // The next candidate of `candidate` (which gives ids, 0 at the end) with its text; id 0 at
    // the end.
    template <typename Candidates>
    std::pair<int64_t, std::string_view> Next(Candidates&& candidate) {
        while (more_ && ahead_ < N) {
            int64_t id = candidate();
            if (id == 0) {
                more_ = false;
                break;
            }
            texts_.Prefetch(id);
            ring_[(head_ + ahead_++) % N] = {id, {}};
        }
        for (; fetched_ < std::min(ahead_, N / 2); ++fetched_) {
            auto& [id, text] = ring_[(head_ + fetched_) % N];
            text = texts_.Of(id);
            __builtin_prefetch(text.data());
            __builtin_prefetch(text.data() + 64);
        }
        if (ahead_ == 0) return {0, {}};
        auto next = ring_[head_];
        head_ = (head_ + 1) % N;
        --ahead_;
        --fetched_;
        return next;
    }

  private:
    const NoticeTexts& texts_;
    std::array<std::pair<int64_t, std::string_view>, N> ring_{};
    size_t head_ = 0, ahead_ = 0, fetched_ = 0;
    bool more_ = true;
};

class LongWordStream : public IdStream {
  public:
    LongWordStream(Connection& conn, const Postings& p, const std::string& word, Order order,
                   int64_t above, int64_t below, int type)
        : texts_(p.texts), word_(word), order_(order) {
        auto chars = Utf8Chars(word);
        std::string rarest;
        int64_t rarestCount = kNoLimit;
        for (size_t i = 0; i + 1 < chars.size(); ++i) {
            std::string pair = chars[i] + chars[i + 1];
            auto it = p.shortWords.find(ShortWordKey(pair));
            if (it != p.shortWords.end()) {
                if (std::find(filters_.begin(), filters_.end(), &it->second) == filters_.end()) {
                    filters_.push_back(&it->second);
                }
                continue;
            }
            int64_t count = ShortWordCount(conn, pair, kAnyNoticeType);
            if (count < rarestCount) {
                rarest = pair;
                rarestCount = count;
            }
        }
        if (type != kAnyNoticeType) {
            filters_.push_back(static_cast<size_t>(type) < p.types.size()
                                   ? &p.types[static_cast<size_t>(type)]
                                   : &kNone);
        }
        lo_ = std::max<int64_t>(above + 1, 0);
        hi_ = std::min(below - 1, p.texts.UpTo());
        if (!rarest.empty()) {
            std::vector<std::unique_ptr<IdStream>> parts;
            int64_t upTo = WordsUpTo(conn);
            if (above < upTo) {
                parts.push_back(ShortWordIds(conn, order, rarest, above, std::min(below, upTo + 1),
                                             kAnyNoticeType));
            }
            if (below > upTo + 1) {
                parts.push_back(std::make_unique<MemoryStream>(&p.all, order, std::max(above, upTo),
                                                               below, kAnyNoticeType));
            }
            inner_ = std::make_unique<MergeStream>(std::move(parts), order);
        } else if (lo_ <= hi_) {
            w_ = order == Order::Up ? lo_ / 64 : hi_ / 64;
            cur_ = Masked(w_);
        }
    }
    int64_t Next() override {
        for (;;) {
            auto [id, text] = ahead_.Next([this] { return Candidate(); });
            if (id == 0 || NoticeTexts::Holds(text, word_)) return id;
        }
    }

    // Every id of the word between the bounds set into `bits` (one word per 64 ids from id 0),
    // the candidates checked on the helpers too when there are many of them. Only before Next.
    void AddTo(std::vector<uint64_t>& bits, HelperThreads& helpers) {
        if (lo_ > hi_) return;
        size_t from = static_cast<size_t>(lo_ / 64), to = static_cast<size_t>(hi_ / 64) + 1;
        std::vector<uint64_t> found(to);
        int64_t count = 0;
        if (inner_ != nullptr) {
            for (int64_t id = Candidate(); id != 0; id = Candidate()) {
                found[static_cast<size_t>(id / 64)] |= uint64_t{1} << (id % 64);
                ++count;
            }
        } else {
            for (size_t w = from; w < to; ++w) {
                found[w] = Masked(static_cast<int64_t>(w));
                count += std::popcount(found[w]);
            }
        }
        // Parts of whole bit words, so that each is cleared by one thread alone.
        size_t parts = count < kShared ? 1 : static_cast<size_t>(kParts);
        size_t per = (to - from + parts - 1) / parts;
        helpers.Share(parts, [&](size_t part) {
            size_t a = std::min(to, from + part * per), b = std::min(to, a + per);
            Check(found, a, b);
        });
        for (size_t w = from; w < to && w < bits.size(); ++w) bits[w] |= found[w];
    }

  private:
    static inline const std::vector<uint64_t> kNone;
    static constexpr size_t kAhead = 32;
    // Fetched ahead by Check: deeper than Next, whose ids are wanted one at a time (a few
    // tenths of a millisecond less per search at 1M notices).
    static constexpr size_t kCheckAhead = 64;
    // Candidates from which a search's check is shared, and in how many parts.
    static constexpr int64_t kShared = 8192;
    static constexpr int kParts = 32;

    // Clears the candidates in bit words [from, to) of `found` whose text lacks the word.
    void Check(std::vector<uint64_t>& found, size_t from, size_t to) const {
        // Id 0 is no notice (and ends the candidates below).
        if (from == 0 && to > 0) found[0] &= ~uint64_t{1};
        size_t w = from;
        uint64_t cur = w < to ? found[w] : 0;
        auto candidate = [&]() -> int64_t {
            while (cur == 0) {
                if (++w >= to) return 0;
                cur = found[w];
            }
            int bit = std::countr_zero(cur);
            cur &= cur - 1;
            return static_cast<int64_t>(w * 64) + bit;
        };
        TextsAhead<kCheckAhead> ahead(texts_);
        for (;;) {
            auto [id, text] = ahead.Next(candidate);
            if (id == 0) return;
            if (!NoticeTexts::Holds(text, word_)) {
                found[static_cast<size_t>(id / 64)] &= ~(uint64_t{1} << (id % 64));
            }
        }
    }

    int64_t Candidate() {
        if (inner_ != nullptr) {
            for (int64_t id = inner_->Next(); id != 0; id = inner_->Next()) {
                if (id < lo_ || id > hi_) continue;
                auto w = static_cast<size_t>(id / 64);
                uint64_t bit = uint64_t{1} << (id % 64);
                if (std::all_of(filters_.begin(), filters_.end(), [&](const auto* bits) {
                        return w < bits->size() && ((*bits)[w] & bit) != 0;
                    })) {
                    return id;
                }
            }
            return 0;
        }
        if (lo_ > hi_) return 0;
        while (cur_ == 0) {
            if (order_ == Order::Up ? w_ >= hi_ / 64 : w_ <= lo_ / 64) return 0;
            w_ += order_ == Order::Up ? 1 : -1;
            cur_ = Masked(w_);
        }
        int bit = order_ == Order::Up ? std::countr_zero(cur_) : 63 - std::countl_zero(cur_);
        cur_ &= ~(uint64_t{1} << bit);
        return w_ * 64 + bit;
    }
    // The bit word w of the candidates between lo_ and hi_.
    uint64_t Masked(int64_t w) const {
        auto i = static_cast<size_t>(w);
        uint64_t v = ~uint64_t{0};
        for (const auto* bits : filters_) v &= i < bits->size() ? (*bits)[i] : 0;
        if (w == lo_ / 64) v &= ~uint64_t{0} << (lo_ % 64);
        if (w == hi_ / 64 && hi_ % 64 != 63) v &= (uint64_t{1} << (hi_ % 64 + 1)) - 1;
        return v;
    }

    const NoticeTexts& texts_;
    const std::string& word_;
    Order order_;
    std::vector<const std::vector<uint64_t>*> filters_;
    std::unique_ptr<IdStream> inner_;
    int64_t lo_ = 0, hi_ = -1;
    int64_t w_ = 0;
    uint64_t cur_ = 0;
    TextsAhead<kAhead> ahead_{texts_};
};

class Planner {
  public:
    Planner(Connection& conn, const PlaceMatcher& places, const ListQuery& q,
            const Postings* postings)
        : conn_(conn), places_(places), q_(q), postings_(postings) {}

    std::unique_ptr<IdStream> Make(Order order, int64_t above, int64_t below) {
        std::vector<std::unique_ptr<IdStream>> parts;
        bool scan = q_.publisher.has_value() || q_.collector.has_value();
        // A text condition: the place index for region names, the word index for other words
        // (a short one by its key, a longer one by its pairs, checked against the text); what
        // is not indexed yet is checked directly.
        auto textPart = [&](const std::string& word) {
            if (auto id = places_.IdOf(word)) {
                if (postings_ != nullptr) {
                    auto it = postings_->places.find(*id);
                    parts.push_back(std::make_unique<MemoryStream>(
                        it == postings_->places.end() ? nullptr : &it->second, order, above, below,
                        q_.type));
                } else {
                    parts.push_back(std::make_unique<SqlStream>(
                        conn_, PlaceSql(order), int64_t{*id}, above, below, q_.type));
                }
                return;
            }
            if (word.empty()) {
                scan = true;
                return;
            }
            if (LongWordHeld(places_, word, postings_, below - 1, q_.type)) {
                parts.push_back(std::make_unique<LongWordStream>(conn_, *postings_, word, order,
                                                                 above, below, q_.type));
                return;
            }
            int64_t upTo = WordsUpTo(conn_);
            if (above < upTo) {
                parts.push_back((Utf8Chars(word).size() >= kTrigram ? LongWordIds : ShortWordIds)(
                    conn_, order, word, above, std::min(below, upTo + 1), q_.type));
            }
            if (below > upTo + 1) {
                parts.push_back(std::make_unique<SqlStream>(conn_, TailSql(order), word,
                                                            std::max(above, upTo), below, q_.type));
            }
        };
        auto codePart = [&](const std::string& code) {
            if (postings_ != nullptr) {
                auto it = postings_->codes.find(code);
                parts.push_back(std::make_unique<MemoryStream>(
                    it == postings_->codes.end() ? nullptr : &it->second, order, above, below,
                    q_.type));
                return;
            }
            parts.push_back(
                std::make_unique<SqlStream>(conn_, CodeSql(order), code, above, below, q_.type));
        };
        if (!scan && !q_.places.empty()) {
            for (const auto& place : q_.places) {
                codePart(place);
                textPart(place);
            }
            for (const auto& code : q_.placeCodes) codePart(code);
        } else if (!scan && !q_.keywords.empty()) {
            for (const auto& word : q_.keywords) textPart(word);
        } else if (!scan && postings_ != nullptr) {
            parts.push_back(
                std::make_unique<MemoryStream>(&postings_->all, order, above, below, q_.type));
        } else if (!scan) {
            parts.push_back(std::make_unique<SqlStream>(conn_, AllSql(order), int64_t{0}, above,
                                                        below, q_.type));
        }
        if (scan) return std::make_unique<ScanStream>(conn_, q_, order, above, below);
        std::unique_ptr<IdStream> stream =
            parts.size() == 1 ? std::move(parts.front())
                              : std::make_unique<MergeStream>(std::move(parts), order);
        if (!q_.places.empty() && !q_.keywords.empty()) {
            stream = std::make_unique<WordFilter>(conn_, std::move(stream), q_.keywords, postings_);
        }
        return stream;
    }

    // The postings whose union is the list, when it is read from memory alone (places and
    // codes, or the whole board).
    std::optional<std::vector<const std::vector<uint32_t>*>> MemoryLists() const {
        if (postings_ == nullptr || q_.publisher || q_.collector || !q_.keywords.empty()) {
            return std::nullopt;
        }
        std::vector<const std::vector<uint32_t>*> lists;
        if (q_.places.empty()) {
            lists.push_back(&postings_->all);
            return lists;
        }
        auto add = [&](const auto& map, const auto& key) {
            auto it = map.find(key);
            if (it != map.end()) lists.push_back(&it->second);
        };
        for (const auto& place : q_.places) {
            auto id = places_.IdOf(place);
            if (!id) return std::nullopt;
            add(postings_->places, *id);
            add(postings_->codes, place);
        }
        for (const auto& code : q_.placeCodes) add(postings_->codes, code);
        return lists;
    }

  private:
    Connection& conn_;
    const PlaceMatcher& places_;
    const ListQuery& q_;
    const Postings* postings_;
};

// Counts the ids of the union of `lists` above `from` up to `newest` of the type, calling
// mark(id) for each kBlock-th one counting on from `counted`. In memory: one pass over a
// single list, a bitmap of the range for several.
template <typename Mark>
int64_t CountUnion(const std::vector<const std::vector<uint32_t>*>& lists, int type, int64_t from,
                   int64_t newest, int64_t counted, Mark mark) {
    auto range = [&](const std::vector<uint32_t>& list) {
        auto begin = std::lower_bound(list.begin(), list.end(), PostingKey(from + 1));
        auto end = std::lower_bound(begin, list.end(), PostingKey(newest + 1));
        return std::make_pair(begin, end);
    };
    auto wanted = [type](uint32_t e) {
        return type == kAnyNoticeType || static_cast<int>(e & kOddType) == type;
    };
    int64_t total = counted;
    if (lists.size() == 1) {
        auto [begin, end] = range(*lists.front());
        for (auto it = begin; it != end; ++it) {
            if (wanted(*it) && ++total % kBlock == 0) mark(static_cast<int64_t>(*it >> kTypeBits));
        }
        return total - counted;
    }
    std::vector<uint64_t> bits(static_cast<size_t>((newest - from) / 64 + 1));
    for (const auto* list : lists) {
        auto [begin, end] = range(*list);
        for (auto it = begin; it != end; ++it) {
            if (!wanted(*it)) continue;
            auto bit = static_cast<uint64_t>((*it >> kTypeBits) - from - 1);
            bits[bit / 64] |= uint64_t{1} << (bit % 64);
        }
    }
    for (size_t w = 0; w < bits.size(); ++w) {
        uint64_t word = bits[w];
        int64_t ones = std::popcount(word);
        // A word holds at most one multiple of kBlock (64) among its ranks.
        int64_t toMark = kBlock - total % kBlock;
        if (ones >= toMark) {
            for (int64_t k = 1; k < toMark; ++k) word &= word - 1;
            mark(from + 1 + static_cast<int64_t>(w * 64) + std::countr_zero(word));
        }
        total += ones;
    }
    return total - counted;
}

// The word of a list whose count is kept with the short-word index: one keyword of one or two
// characters that is no region name, and no other condition but the type.
const std::string* CountedShortWord(const PlaceMatcher& places, const ListQuery& q) {
    if (q.publisher || q.collector || !q.places.empty() || q.keywords.size() != 1) return nullptr;
    const std::string& word = q.keywords.front();
    if (word.empty() || places.IdOf(word) || Utf8Chars(word).size() >= kTrigram) return nullptr;
    return &word;
}

// Counted from the index's own counts and the few notices not in it yet.
int64_t CountShortWord(Connection& conn, const std::string& word, int type, int64_t newest) {
    int64_t total = ShortWordCount(conn, word, type);
    SqlStream tail(conn, TailSql(Order::Up), word, WordsUpTo(conn), newest + 1, type);
    while (tail.Next() != 0) ++total;
    return total;
}

// A keyword list whose every word the indexes find exactly, with no other condition but the
// type: a region name (the place index), a word of one or two characters (its key), or a longer
// one held in memory (LongWordHeld). Its count is the size of the union of the words' ids, read
// from the indexes and memory alone: no notice is read and no rank table built.
bool CountedFromIds(const PlaceMatcher& places, const ListQuery& q, const Postings* postings,
                    int64_t newest) {
    if (q.publisher || q.collector || !q.places.empty() || q.keywords.empty()) return false;
    return std::all_of(q.keywords.begin(), q.keywords.end(), [&](const std::string& word) {
        return !word.empty() && (places.IdOf(word) || Utf8Chars(word).size() < kTrigram ||
                                 LongWordHeld(places, word, postings, newest, kAnyNoticeType));
    });
}

// The ids of a CountedFromIds list of every type at the snapshot whose newest id is `newest`,
// as bits by id: common short words from memory, other words from their index. Nothing (the
// caller reads the list the usual way) when the type cannot be told from the postings, none
// are at hand, or the ids are beyond them.
std::optional<std::vector<uint64_t>> SearchBits(Connection& conn, const PlaceMatcher& places,
                                                const ListQuery& q, const Postings* postings,
                                                int64_t newest, HelperThreads& helpers) {
    if (postings == nullptr || newest > kMaxPostedId ||
        (q.type != kAnyNoticeType && (q.type < 0 || q.type >= static_cast<int>(kOddType)))) {
        return std::nullopt;
    }
    std::vector<uint64_t> bits(static_cast<size_t>(newest / 64 + 1));
    auto drain = [&](IdStream& stream) {
        for (int64_t id = stream.Next(); id != 0; id = stream.Next()) {
            bits[static_cast<size_t>(id / 64)] |= uint64_t{1} << (id % 64);
        }
    };
    bool held = postings->shortWordsUpTo >= newest;
    int64_t upTo = WordsUpTo(conn);
    for (const auto& word : q.keywords) {
        if (auto id = places.IdOf(word)) {
            auto it = postings->places.find(*id);
            MemoryStream s(it == postings->places.end() ? nullptr : &it->second, Order::Up, 0,
                           newest + 1, kAnyNoticeType);
            drain(s);
            continue;
        }
        if (Utf8Chars(word).size() >= kTrigram) {
            // Held (see CountedFromIds): checked in memory.
            LongWordStream s(conn, *postings, word, Order::Up, 0, newest + 1, kAnyNoticeType);
            s.AddTo(bits, helpers);
            continue;
        }
        int64_t key = ShortWordKey(word);
        if (auto it = held ? postings->shortWords.find(key) : postings->shortWords.end();
            it != postings->shortWords.end()) {
            // Bits past `newest` are cleared below.
            size_t n = std::min(bits.size(), it->second.size());
            for (size_t i = 0; i < n; ++i) bits[i] |= it->second[i];
            continue;
        }
        if (upTo > 0) {
            AddWordBits(conn, key, std::min(newest, upTo), bits);
        }
        if (newest > upTo) {
            SqlStream tail(conn, TailSql(Order::Up), word, upTo, newest + 1, kAnyNoticeType);
            drain(tail);
        }
    }
    if (newest % 64 != 63) bits.back() &= (uint64_t{1} << (newest % 64 + 1)) - 1;
    return bits;
}

// The bit words of the ids in `bits` of the type.
template <typename Use>
void ForTypeWords(const std::vector<uint64_t>& bits, int type, const Postings& postings, Use use) {
    static const std::vector<uint64_t> kNone;
    const std::vector<uint64_t>& types = type == kAnyNoticeType ? bits
                                         : static_cast<size_t>(type) < postings.types.size()
                                             ? postings.types[static_cast<size_t>(type)]
                                             : kNone;
    use([&](size_t w) { return w < types.size() ? bits[w] & types[w] : 0; });
}

// Calls take(id) for the ids in `bits` of the type, newest first, until it returns false.
template <typename Take>
void EachSetId(const std::vector<uint64_t>& bits, int type, const Postings& postings, Take take) {
    ForTypeWords(bits, type, postings, [&](auto wordAt) {
        for (size_t w = bits.size(); w-- > 0;) {
            for (uint64_t word = wordAt(w); word != 0;) {
                int top = 63 - std::countl_zero(word);
                word &= ~(uint64_t{1} << top);
                if (!take(static_cast<int64_t>(w * 64) + top)) return;
            }
        }
    });
}

int64_t CountBits(const std::vector<uint64_t>& bits, int type, const Postings& postings,
                  int64_t /*newest*/) {
    int64_t total = 0;
    ForTypeWords(bits, type, postings, [&](auto wordAt) {
        for (size_t w = 0; w < bits.size(); ++w) total += std::popcount(wordAt(w));
    });
    return total;
}

std::vector<int64_t> TopIds(const std::vector<uint64_t>& bits, int type, const Postings& postings,
                            int64_t /*newest*/, int64_t limit) {
    std::vector<int64_t> ids;
    if (limit <= 0) return ids;
    EachSetId(bits, type, postings, [&](int64_t id) {
        ids.push_back(id);
        return static_cast<int64_t>(ids.size()) < limit;
    });
    return ids;
}

int64_t NewestId(Connection& conn) {
    auto st = conn.Prepared("SELECT max(id) FROM notices");
    return st->Step() ? st->Int(0) : 0;
}

std::vector<int64_t> Take(IdStream& stream, int64_t limit) {
    std::vector<int64_t> ids;
    while (static_cast<int64_t>(ids.size()) < limit) {
        int64_t id = stream.Next();
        if (id == 0) break;
        ids.push_back(id);
    }
    return ids;
}

}  // namespace

Notice ListReader::ReadById(Connection& conn, int64_t id) {
    auto st = conn.Prepared(
        "SELECT id, code, type, content, tel, tel2, mem_go, net_phone, qq, user_name, "
        "info_class, flag, company, start_city, dealt, deleted, publish_time, created_at "
        "FROM notices WHERE id = ?");
    st->Bind(1, id);
    Notice n;
    if (!st->Step()) return n;
    n.id = st->Int(0);
    n.code = st->Text(1);
    n.type = static_cast<int>(st->Int(2));
    n.content = st->Text(3);
    n.tel = st->Text(4);
    n.tel2 = st->Text(5);
    n.memGo = st->Int(6);
    n.netPhone = st->Text(7);
    n.qq = st->Text(8);
    n.userName = st->Text(9);
    n.infoClass = st->Int(10);
    n.flag = st->Int(11);
    n.company = st->Text(12);
    n.startCity = st->Text(13);
    n.dealt = st->Int(14) != 0;
    n.deleted = st->Int(15) != 0;
    n.publishTime = st->Text(16);
    n.createdAt = st->Int(17);
    return n;
}

std::shared_ptr<ListReader::Ranks> ListReader::RanksOf(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = lists_.find(key);
    if (it != lists_.end()) {
        recent_.splice(recent_.begin(), recent_, it->second.second);
        return it->second.first;
    }
    if (lists_.size() >= maxLists_) {
        lists_.erase(recent_.back());
        recent_.pop_back();
    }
    recent_.push_front(key);
    auto ranks = std::make_shared<Ranks>();
    lists_.emplace(key, std::make_pair(ranks, recent_.begin()));
    return ranks;
}

void ListReader::Prepare(Connection& conn) {
    int64_t newest = NewestId(conn);
    {
        std::shared_lock lock(postingsMutex_);
        if (postings_ != nullptr && postings_->upTo >= newest) return;
    }
    std::unique_ptr<Postings> built;
    {
        std::shared_lock lock(postingsMutex_);
        if (postings_ == nullptr) {
            // Built aside: requests meanwhile read the place index.
            lock.unlock();
            built = std::make_unique<Postings>();
            if (!BuildPostings(conn, *built, newest)) return;
        }
    }
    {
        std::unique_lock lock(postingsMutex_);
        if (built != nullptr && postings_ == nullptr) postings_ = std::move(built);
        if (postings_ != nullptr && !AddToPostings(conn, *postings_, newest)) postings_.reset();
    }
}

void ListReader::PrepareSearches(Connection& conn) {
    int64_t newest = NewestId(conn);
    bool built = false;
    {
        std::shared_lock lock(postingsMutex_);
        if (postings_ == nullptr) return;
        built = postings_->shortWordsBuilt && postings_->textsBuilt;
        if (built && postings_->shortWordsUpTo >= postings_->upTo &&
            postings_->texts.UpTo() >= postings_->upTo) {
            return;
        }
    }
    ShortWordBits words;
    NoticeTexts texts;
    // Built aside: searches meanwhile read the word index and the rows.
    if (!built) {
        BuildShortWords(conn, words, newest);
        AddTexts(conn, texts, 0, newest);
    }
    std::unique_lock lock(postingsMutex_);
    Postings* p = postings_.get();
    if (p == nullptr) return;
    if (!p->shortWordsBuilt) {
        p->shortWords = std::move(words);
        p->shortWordsUpTo = newest;
        p->shortWordsBuilt = true;
    }
    if (!p->textsBuilt) {
        p->texts = std::move(texts);
        p->textsBuilt = true;
    }
    if (p->texts.UpTo() < p->upTo && newest >= p->upTo) {
        AddTexts(conn, p->texts, p->texts.UpTo(), p->upTo);
    }
    // Notices that reached the postings from newer snapshots while the bits were built are
    // added once this snapshot sees them (a later round).
    if (p->shortWordsUpTo < p->upTo && newest >= p->upTo) {
        AddShortWords(conn, p->shortWords, p->shortWordsUpTo, p->upTo);
        p->shortWordsUpTo = p->upTo;
    }
}

bool ListReader::BuildPostings(Connection& conn, Postings& p, int64_t newest) {
    if (newest > kMaxPostedId) return false;
    // The place index holds what the matcher would find, ordered by place and id.
    if (!PlacesIndexedFor(conn, places_)) return AddToPostings(conn, p, newest);
    {
        auto rows =
            conn.Prepared("SELECT place, info_id, type FROM notice_places WHERE info_id <= ?");
        rows->Bind(1, newest);
        int64_t place = -1;
        std::vector<uint32_t>* list = nullptr;
        while (rows->Step()) {
            if (rows->Int(0) != place) {
                place = rows->Int(0);
                list = &p.places[static_cast<int>(place)];
            }
            list->push_back(Entry(rows->Int(1), rows->Int(2)));
        }
    }
    auto rows = conn.Prepared("SELECT id, type, code FROM notices WHERE id <= ? ORDER BY id");
    rows->Bind(1, newest);
    std::string code;
    std::vector<uint32_t>* list = nullptr;
    while (rows->Step()) {
        uint32_t entry = Entry(rows->Int(0), rows->Int(1));
        // Neighbours often share their code: the lookup is skipped then.
        std::string rowCode = rows->Text(2);
        if (list == nullptr || rowCode != code) {
            code = std::move(rowCode);
            list = &p.codes[code];
        }
        list->push_back(entry);
        AddToAll(p, entry);
    }
    p.upTo = newest;
    return true;
}

void ListReader::BuildShortWords(Connection& conn, ShortWordBits& words, int64_t newest) {
    int64_t upTo = std::min(WordsUpTo(conn), newest);
    auto common = conn.Prepared(
        "SELECT gram FROM gram_counts GROUP BY gram HAVING sum(n) * ?1 >= ?2 AND ?2 > 0");
    common->BindAll(kDenseWord, StoredNotices(conn));
    while (common->Step()) {
        std::vector<uint64_t>& bits = words[common->Int(0)];
        bits.assign(static_cast<size_t>(newest / 64 + 1), 0);
        AddWordBits(conn, common->Int(0), upTo, bits);
    }
    // Notices whose words are not indexed yet: from their texts.
    AddShortWords(conn, words, upTo, newest);
}

void ListReader::AddShortWords(Connection& conn, ShortWordBits& words, int64_t above,
                               int64_t upTo) {
    if (words.empty() || upTo <= above) return;
    auto rows =
        conn.Prepared("SELECT id, start_city, content FROM notices WHERE id > ? AND id <= ?");
    rows->BindAll(above, upTo);
    std::vector<int64_t> keys;
    while (rows->Step()) {
        ShortWordKeys(rows->Text(1), rows->Text(2), keys);
        for (int64_t key : keys) {
            auto it = words.find(key);
            if (it != words.end()) SetBit(it->second, rows->Int(0));
        }
    }
}

void ListReader::AddTexts(Connection& conn, NoticeTexts& texts, int64_t above, int64_t upTo) {
    auto rows = conn.Prepared(
        "SELECT id, start_city, content FROM notices WHERE id > ? AND id <= ? ORDER BY id");
    rows->BindAll(above, upTo);
    while (rows->Step()) texts.Add(rows->Int(0), rows->Text(1), rows->Text(2));
    texts.HoldUpTo(upTo);
}

bool ListReader::AddToPostings(Connection& conn, Postings& p, int64_t newest) {
    // Ids past what a posting holds: the lists read the place index again.
    if (newest > kMaxPostedId) return false;
    if (p.upTo >= newest) return true;
    auto rows = conn.Prepared(
        "SELECT id, type, code, start_city, content FROM notices WHERE id > ? AND id <= ? "
        "ORDER BY id");
    rows->BindAll(p.upTo, newest);
    std::vector<int> hits;
    std::vector<int64_t> keys;
    // The bits follow only when they are complete up to here (see PrepareShortWords).
    bool words = !p.shortWords.empty() && p.shortWordsUpTo >= p.upTo;
    bool texts = p.textsBuilt && p.texts.UpTo() >= p.upTo;
    while (rows->Step()) {
        uint32_t entry = Entry(rows->Int(0), rows->Int(1));
        std::string startCity = rows->Text(3), content = rows->Text(4);
        FindPlaces(places_, startCity, content, hits);
        for (int place : hits) p.places[place].push_back(entry);
        AddToAll(p, entry);
        p.codes[rows->Text(2)].push_back(entry);
        if (words) {
            ShortWordKeys(startCity, content, keys);
            for (int64_t key : keys) {
                auto it = p.shortWords.find(key);
                if (it != p.shortWords.end()) SetBit(it->second, rows->Int(0));
            }
        }
        if (texts) p.texts.Add(rows->Int(0), startCity, content);
    }
    if (words) p.shortWordsUpTo = std::max(p.shortWordsUpTo, newest);
    if (texts) p.texts.HoldUpTo(newest);
    p.upTo = newest;
    return true;
}

const ListReader::Postings* ListReader::PostingsFor(Connection& conn, int64_t newest,
                                                    std::shared_lock<std::shared_mutex>& lock) {
    lock = std::shared_lock(postingsMutex_);
    if (postings_ == nullptr || postings_->upTo >= newest) return postings_.get();
    lock.unlock();
    {
        std::unique_lock write(postingsMutex_);
        if (postings_ != nullptr && !AddToPostings(conn, *postings_, newest)) postings_.reset();
    }
    lock.lock();
    return postings_ != nullptr && postings_->upTo >= newest ? postings_.get() : nullptr;
}

ListReader::Position ListReader::Locate(Connection& conn, const ListQuery& query,
                                        const Postings* postings, int64_t newest,
                                        int64_t belowRank) {
    auto ranks = RanksOf(ListKey(query));
    std::lock_guard lock(ranks->mutex);
    Planner planner(conn, places_, query, postings);
    Position pos;
    if (ranks->upTo <= newest) {
        // Count what arrived since, marking every kBlock-th rank.
        if (auto lists = planner.MemoryLists()) {
            ranks->total += CountUnion(*lists, query.type, ranks->upTo, newest, ranks->total,
                                       [&](int64_t id) { ranks->marks.push_back(id); });
        } else {
            auto stream = planner.Make(Order::Up, ranks->upTo, newest + 1);
            for (int64_t id = stream->Next(); id != 0; id = stream->Next()) {
                if (++ranks->total % kBlock == 0) ranks->marks.push_back(id);
            }
        }
        ranks->upTo = newest;
        pos.total = ranks->total;
    } else {
        // A reader with a newer snapshot went ahead. This snapshot cannot see what it counted
        // since, so count up from the last mark this snapshot holds (fewer than kBlock ids).
        auto below = std::upper_bound(ranks->marks.begin(), ranks->marks.end(), newest);
        int64_t markRank = (below - ranks->marks.begin()) * kBlock;
        int64_t markId = markRank > 0 ? *(below - 1) : 0;
        auto stream = planner.Make(Order::Up, markId, newest + 1);
        pos.total = markRank;
        while (stream->Next() != 0) ++pos.total;
    }
    int64_t usable = std::min(belowRank, pos.total) / kBlock;
    if (usable > 0) {
        pos.markRank = usable * kBlock;
        pos.markId = ranks->marks[static_cast<size_t>(usable - 1)];
    }
    return pos;
}

std::optional<std::vector<uint64_t>> ListReader::SearchIds(Connection& conn, const ListQuery& query,
                                                           const Postings* postings,
                                                           int64_t newest) {
    if (!CountedFromIds(places_, query, postings, newest)) return std::nullopt;
    // One short word is counted from the index's counts unless its ids are in memory.
    if (const std::string* word = CountedShortWord(places_, query)) {
        if (postings == nullptr || postings->shortWordsUpTo < newest ||
            postings->shortWords.count(ShortWordKey(*word)) == 0) {
            return std::nullopt;
        }
    }
    // A list whose rank table is built already counts from there.
    {
        std::lock_guard lock(mutex_);
        if (lists_.count(ListKey(query)) > 0) return std::nullopt;
    }
    return SearchBits(conn, places_, query, postings, newest, helpers_);
}

NoticePage ListReader::FirstPage(Connection& conn, const ListQuery& query, int limit) {
    int64_t newest = NewestId(conn);
    std::shared_lock<std::shared_mutex> held;
    const Postings* postings = PostingsFor(conn, newest, held);
    NoticePage page;
    if (auto bits = SearchIds(conn, query, postings, newest)) {
        // A search the indexes answer exactly: count and first page from its ids alone.
        page.total = CountBits(*bits, query.type, *postings, newest);
        for (int64_t id : TopIds(*bits, query.type, *postings, newest, limit)) {
            page.notices.push_back(ReadById(conn, id));
        }
        return page;
    } else if (const std::string* word = CountedShortWord(places_, query)) {
        // A search: counted without the rank table a deep page builds.
        page.total = CountShortWord(conn, *word, query.type, newest);
    } else {
        page.total = Locate(conn, query, postings, newest, 0).total;
    }
    if (page.total > 0 && limit > 0) {
        auto stream = Planner(conn, places_, query, postings).Make(Order::Down, 0, newest + 1);
        for (int64_t id : Take(*stream, limit)) page.notices.push_back(ReadById(conn, id));
    }
    return page;
}

std::vector<Notice> ListReader::PageAt(Connection& conn, const ListQuery& query, int64_t start,
                                       int64_t clientTotal, int limit) {
    int64_t newest = NewestId(conn);
    std::shared_lock<std::shared_mutex> held;
    const Postings* postings = PostingsFor(conn, newest, held);
    std::optional<int64_t> searchTotal;
    std::optional<std::vector<uint64_t>> bits;
    if ((bits = SearchIds(conn, query, postings, newest))) {
        searchTotal = CountBits(*bits, query.type, *postings, newest);
    } else if (const std::string* word = CountedShortWord(places_, query)) {
        searchTotal = CountShortWord(conn, *word, query.type, newest);
    }
    if (searchTotal) {
        // The next pages of a search are taken from the top, skipping those before them; the
        // rank table is built for pages further down only.
        int64_t total = *searchTotal;
        int64_t offset = start;
        if (clientTotal > 0 && total > clientTotal) offset += total - clientTotal;
        if (offset >= total || limit <= 0) return {};
        if (bits || offset + limit <= kNearTop) {
            // From the ids of an exact search at any depth (a pass over bits), by skipping
            // from the top otherwise.
            std::vector<int64_t> ids;
            if (bits) {
                ids = TopIds(*bits, query.type, *postings, newest, offset + limit);
            } else {
                auto stream =
                    Planner(conn, places_, query, postings).Make(Order::Down, 0, newest + 1);
                ids = Take(*stream, offset + limit);
            }
            std::vector<Notice> out;
            for (size_t i = static_cast<size_t>(std::min<int64_t>(offset, ssize(ids)));
                 i < ids.size(); ++i) {
                out.push_back(ReadById(conn, ids[i]));
            }
            return out;
        }
    }
    // Positions count from the newest; ranks from the oldest, which new notices do not move.
    Position pos = Locate(conn, query, postings, newest, kNoLimit);
    int64_t offset = start;
    if (clientTotal > 0 && pos.total > clientTotal) offset += pos.total - clientTotal;
    if (offset >= pos.total || limit <= 0) return {};
    int64_t topRank = pos.total - offset;
    int64_t lowRank = std::max<int64_t>(1, topRank - limit + 1);
    pos = Locate(conn, query, postings, newest, lowRank - 1);

    auto stream = Planner(conn, places_, query, postings).Make(Order::Up, pos.markId, newest + 1);
    std::vector<int64_t> ids;
    for (int64_t rank = pos.markRank + 1; rank <= topRank; ++rank) {
        int64_t id = stream->Next();
        if (id == 0) break;
        if (rank >= lowRank) ids.push_back(id);
    }
    std::vector<Notice> out;
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) out.push_back(ReadById(conn, *it));
    return out;
}

std::vector<Notice> ListReader::NewerThan(Connection& conn, const ListQuery& query,
                                          std::optional<int64_t> afterId, int limit) {
    int64_t newest = NewestId(conn);
    std::shared_lock<std::shared_mutex> held;
    Planner planner(conn, places_, query, PostingsFor(conn, newest, held));
    std::vector<int64_t> ids;
    if (afterId) {
        auto stream = planner.Make(Order::Up, *afterId, newest + 1);
        ids = Take(*stream, limit);
    } else {
        auto stream = planner.Make(Order::Down, 0, newest + 1);
        ids = Take(*stream, limit);
        std::reverse(ids.begin(), ids.end());
    }
    std::vector<Notice> out;
    for (int64_t id : ids) out.push_back(ReadById(conn, id));
    return out;
}

std::vector<int64_t> ListReader::AllIds(Connection& conn, const ListQuery& query) {
    int64_t newest = NewestId(conn);
    std::shared_lock<std::shared_mutex> held;
    auto stream = Planner(conn, places_, query, PostingsFor(conn, newest, held))
                      .Make(Order::Down, 0, newest + 1);
    return Take(*stream, kNoLimit);
}

}  // namespace velkor::server
