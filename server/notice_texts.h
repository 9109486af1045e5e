#pragma once
// Every notice's start city and text in memory, by id: a keyword that the indexes only narrow
// down (one of four characters or more) is checked here instead of by reading each row.
//
// The texts are appended in id order into blocks of a fixed size (a block is never moved or
// grown once full, so adding a notice never copies those before it). A notice is held as its
// start city, a byte no UTF-8 text contains, and its text: a keyword of valid UTF-8 found there
// lies wholly in one of the two, as the list rule asks.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::server {

// Memory for large arrays in 2 MB pages where the kernel allows (see NoticeTexts::Block).
template <typename T>
struct HugePages {
    using value_type = T;
    HugePages() = default;
    template <typename U>
    HugePages(const HugePages<U>&) {}
    T* allocate(size_t n);
    void deallocate(T* p, size_t) { std::free(p); }
    bool operator==(const HugePages&) const { return true; }
};

class NoticeTexts {
  public:
    // Ids must grow; ids skipped hold no text.
    void Add(int64_t id, std::string_view startCity, std::string_view content);
    // The notices up to this id are held (0 before the first).
    int64_t UpTo() const { return static_cast<int64_t>(at_.size()) - 2; }
    // Marks the notices up to `id` as held (those not added have no text).
    void HoldUpTo(int64_t id);

    // Whether the start city or the text of notice `id` contains `word`. The word must be
    // valid UTF-8 (see Checks).
    bool Contains(int64_t id, std::string_view word) const { return Holds(Of(id), word); }
    // The start city and text of notice `id` as held, and whether such a text contains `word`
    // (for callers that fetch texts ahead of checking them).
    std::string_view Of(int64_t id) const;
    // Fetches where the text of `id` lies into the cache ahead of Of.
    void Prefetch(int64_t id) const {
        if (id >= 0 && static_cast<size_t>(id) + 1 < at_.size()) __builtin_prefetch(&at_[id]);
    }
    static bool Holds(std::string_view held, std::string_view word);
    // Whether Contains answers for this word as the list rule does: valid UTF-8, not empty.
    static bool Checks(std::string_view word);

    // Bytes held (texts and positions).
    size_t Bytes() const;

  private:
    static constexpr int kOffsetBits = 40;
    static constexpr uint64_t kOffsetMask = (uint64_t{1} << kOffsetBits) - 1;
    // Where the text of each id starts (block << kOffsetBits | offset); the last entry is where
    // the next one goes. A text ends where the next starts, or at the end of its block.
    std::vector<uint64_t, HugePages<uint64_t>> at_{0, 0};
    // Each block a run of 2 MB pages, given to the kernel as huge pages where it allows: the
    // texts a search checks lie far apart, and each 4 KB page would cost a page-table walk.
    struct Free {
        void operator()(char* p) const;
    };
    struct Block {
        std::unique_ptr<char[], Free> data;
        size_t size = 0;
        size_t capacity = 0;
    };
    std::vector<Block> blocks_;
};

}  // namespace velkor::server
