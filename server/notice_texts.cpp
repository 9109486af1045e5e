#include "notice_texts.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velkor::server {
namespace {

constexpr size_t kBlockBytes = size_t{2} << 20;
// Between the start city and the text: never part of valid UTF-8.
constexpr char kSeparator = '\xFF';

// Whether `word` (two bytes or more) occurs in `text`. The texts are short (about a hundred
// bytes), so a general search's set-up per call costs more than the search: sixteen positions
// at a time are tested for the word's first and last byte, and only those are compared.
bool Occurs(std::string_view text, std::string_view word) {
    const size_t m = word.size();
    if (m > text.size()) return false;
    const char* h = text.data();
    const char first = word.front(), last = word.back();
    const size_t positions = text.size() - m + 1;
    // Keywords are short: compared in place rather than by a call.
    auto rest = [&](size_t at) {
        for (size_t k = 1; k + 1 < m; ++k) {
            if (h[at + k] != word[k]) return false;
        }
        return true;
    };
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i wantFirst = _mm_set1_epi8(first), wantLast = _mm_set1_epi8(last);
    for (; i + 16 <= positions; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + m - 1));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(a, wantFirst), _mm_cmpeq_epi8(b, wantLast))));
        while (mask != 0) {
            if (rest(i + static_cast<size_t>(__builtin_ctz(mask)))) return true;
            mask &= mask - 1;
        }
    }
#endif
    for (; i < positions; ++i) {
        if (h[i] == first && h[i + m - 1] == last && rest(i)) return true;
    }
    return false;
}

}  // namespace

template <typename T>
T* HugePages<T>::allocate(size_t n) {
    // Small arrays (an empty board's, or one being built) would take a whole page each.
    if (n * sizeof(T) < kBlockBytes) {
        void* p = std::malloc(n * sizeof(T));
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    size_t bytes = (n * sizeof(T) + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
    void* p = std::aligned_alloc(kBlockBytes, bytes);
    if (p == nullptr) throw std::bad_alloc();
    madvise(p, bytes, MADV_HUGEPAGE);
    return static_cast<T*>(p);
}
template struct HugePages<uint64_t>;

void NoticeTexts::Add(int64_t id, std::string_view startCity, std::string_view content) {
    if (id <= UpTo()) return;
    HoldUpTo(id - 1);
    size_t need = startCity.size() + 1 + content.size();
    if (blocks_.empty() || blocks_.back().size + need > blocks_.back().capacity) {
        size_t bytes = (std::max(kBlockBytes, need) + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
        auto* data = static_cast<char*>(std::aligned_alloc(kBlockBytes, bytes));
        if (data == nullptr) throw std::bad_alloc();
        madvise(data, bytes, MADV_HUGEPAGE);
        blocks_.push_back(Block{std::unique_ptr<char[], Free>(data), 0, bytes});
        at_.back() = static_cast<uint64_t>(blocks_.size() - 1) << kOffsetBits;
    }
    Block& block = blocks_.back();
    char* out = block.data.get() + block.size;
    std::memcpy(out, startCity.data(), startCity.size());
    out[startCity.size()] = kSeparator;
    std::memcpy(out + startCity.size() + 1, content.data(), content.size());
    block.size += need;
    at_.push_back(static_cast<uint64_t>(blocks_.size() - 1) << kOffsetBits | block.size);
}

void NoticeTexts::Free::operator()(char* p) const { std::free(p); }

void NoticeTexts::HoldUpTo(int64_t id) {
    if (id <= UpTo()) return;
    at_.resize(static_cast<size_t>(id) + 2, at_.back());
}

std::string_view NoticeTexts::Of(int64_t id) const {
    if (id < 0 || static_cast<size_t>(id) + 1 >= at_.size()) return {};
    uint64_t start = at_[static_cast<size_t>(id)], next = at_[static_cast<size_t>(id) + 1];
    size_t block = start >> kOffsetBits;
    if (block >= blocks_.size()) return {};
    size_t from = start & kOffsetMask;
    size_t to = (next >> kOffsetBits) == block ? next & kOffsetMask : blocks_[block].size;
    return std::string_view(blocks_[block].data.get() + from, to - from);
}

bool NoticeTexts::Holds(std::string_view held, std::string_view word) {
    if (word.size() < 2) return held.find(word) != std::string_view::npos;
    return Occurs(held, word);
}

bool NoticeTexts::Checks(std::string_view word) {
    if (word.empty()) return false;
    for (size_t i = 0; i < word.size();) {
        auto c = static_cast<unsigned char>(word[i]);
        size_t len = c < 0x80                ? 1
                     : c >= 0xC2 && c < 0xE0 ? 2
                     : c >= 0xE0 && c < 0xF0 ? 3
                     : c >= 0xF0 && c < 0xF5 ? 4
                                             : 0;
        if (len == 0 || i + len > word.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(word[i + k]) & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

size_t NoticeTexts::Bytes() const {
    size_t bytes = at_.capacity() * sizeof(uint64_t);
    for (const auto& block : blocks_) bytes += block.capacity;
    return bytes;
}

}  // namespace velkor::server
