#include "wire/gbk.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace velkor {
namespace {

// The conversions run on every reply, every query and every published text, so they are
// table lookups: two-byte codes read from one table, characters written from another. glibc's
// iconv fills both tables once per process (it stays the authority on the mapping) and still
// reads GB18030's rare four-byte forms, which no two-byte table holds.

constexpr unsigned kLeadFirst = 0x81, kLeadLast = 0xFE;
constexpr unsigned kTrailFirst = 0x40, kTrailLast = 0xFE;
constexpr unsigned kTrails = kTrailLast - kTrailFirst + 1;
constexpr size_t kTwoByteCodes = (kLeadLast - kLeadFirst + 1) * kTrails;
// A decode entry: the code point, with this bit when the code is GBK (not only GB18030).
constexpr uint32_t kInGbk = 0x80000000u;
constexpr uint32_t kCodePointMask = 0x001FFFFFu;
constexpr uint32_t kEuro = 0x20AC;  // GBK's one single-byte character above ASCII: 0x80

bool IsTrail(unsigned b) { return b >= kTrailFirst && b <= kTrailLast && b != 0x7F; }

size_t TwoByteIndex(unsigned lead, unsigned trail) {
    return (lead - kLeadFirst) * kTrails + (trail - kTrailFirst);
}

// Length of the UTF-8 sequence starting with byte b, or 0 for a byte that cannot start one.
size_t Utf8SequenceLength(unsigned char b) {
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

// Length of the well-formed UTF-8 character at the start of s, or 0 when it is malformed.
size_t ValidUtf8CharLength(std::string_view s) {
    if (s.empty()) return 0;
    unsigned char b0 = s[0];
    size_t n = Utf8SequenceLength(b0);
    if (n == 0 || n > s.size()) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0;
    }
    if (n >= 3) {
        unsigned char b1 = s[1];
        if (b0 == 0xE0 && b1 < 0xA0) return 0;   // overlong
        if (b0 == 0xED && b1 >= 0xA0) return 0;  // surrogates
        if (b0 == 0xF0 && b1 < 0x90) return 0;   // overlong
        if (b0 == 0xF4 && b1 >= 0x90) return 0;  // above U+10FFFF
    }
    return n;
}

// The code point of a well-formed UTF-8 character of n bytes.
uint32_t Utf8CodePoint(const unsigned char* s, size_t n) {
    switch (n) {
        case 1:
            return s[0];
        case 2:
            return (s[0] & 0x1Fu) << 6 | (s[1] & 0x3Fu);
        case 3:
            return (s[0] & 0x0Fu) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3Fu);
        default:
            return (s[0] & 0x07u) << 18 | (s[1] & 0x3Fu) << 12 | (s[2] & 0x3Fu) << 6 |
                   (s[3] & 0x3Fu);
    }
}

// Writes the UTF-8 form of cp at out; returns its length (1 to 4).
size_t PutUtf8(uint32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | cp >> 6);
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | cp >> 12);
        out[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | cp >> 18);
    out[1] = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// One iconv conversion of a whole input; false when any of it failed.
bool IconvAll(iconv_t cd, std::string_view in, std::string& out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.assign(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.resize(out.size() - dstLeft);
    return rc != static_cast<size_t>(-1) && srcLeft == 0;
}

struct Tables {
    // Indexed by TwoByteIndex; 0 for a trail byte no code uses (0x7F, 0xFF).
    std::array<uint32_t, kTwoByteCodes> decode{};
    // GBK code of each BMP code point (lead << 8 | trail), 0 when GBK has none.
    std::array<uint16_t, 0x10000> encode{};
    bool ok = false;

    Tables() {
        iconv_t gb18030 = iconv_open("UTF-8", "GB18030");
        iconv_t gbk = iconv_open("UTF-8", "GBK");
        if (gb18030 != reinterpret_cast<iconv_t>(-1) && gbk != reinterpret_cast<iconv_t>(-1)) {
            ok = Fill(gb18030, gbk);
        }
        if (gb18030 != reinterpret_cast<iconv_t>(-1)) iconv_close(gb18030);
        if (gbk != reinterpret_cast<iconv_t>(-1)) iconv_close(gbk);
    }

    bool Fill(iconv_t gb18030, iconv_t gbk) {
        std::string code(2, '\0'), utf8;
        for (unsigned lead = kLeadFirst; lead <= kLeadLast; ++lead) {
            for (unsigned trail = kTrailFirst; trail <= kTrailLast; ++trail) {
                if (!IsTrail(trail)) continue;
                code[0] = static_cast<char>(lead);
                code[1] = static_cast<char>(trail);
                if (!IconvAll(gb18030, code, utf8)) continue;
                size_t n = ValidUtf8CharLength(utf8);
                if (n == 0 || n != utf8.size()) return false;
                uint32_t cp = Utf8CodePoint(reinterpret_cast<const unsigned char*>(utf8.data()), n);
                std::string viaGbk;
                bool inGbk = IconvAll(gbk, code, viaGbk) && viaGbk == utf8;
                decode[TwoByteIndex(lead, trail)] = cp | (inGbk ? kInGbk : 0);
                if (inGbk && cp < 0x10000) encode[cp] = static_cast<uint16_t>(lead << 8 | trail);
            }
        }
        return true;
    }
};

const Tables& GetTables() {
    static const std::unique_ptr<Tables> tables = std::make_unique<Tables>();
    return *tables;
}

// GB18030's four-byte forms (and a system without the tables) go through iconv; one
// converter per thread, as an iconv_t must not be shared.
class FourByteDecoder {
  public:
    FourByteDecoder() : cd_(iconv_open("UTF-8", "GB18030")) {}
    ~FourByteDecoder() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    FourByteDecoder(const FourByteDecoder&) = delete;
    FourByteDecoder& operator=(const FourByteDecoder&) = delete;

    // The code point of the character at the start of in (one to four bytes), with its length
    // in bytes; length 0 when no character starts there.
    std::pair<uint32_t, size_t> Decode(std::string_view in) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return {0, 0};
        for (size_t n : {size_t{4}, size_t{2}, size_t{1}}) {
            if (n > in.size()) continue;
            std::string utf8;
            if (!IconvAll(cd_, in.substr(0, n), utf8)) continue;
            size_t len = ValidUtf8CharLength(utf8);
            if (len == 0 || len != utf8.size()) continue;
            return {Utf8CodePoint(reinterpret_cast<const unsigned char*>(utf8.data()), len), n};
        }
        return {0, 0};
    }

  private:
    iconv_t cd_;
};

FourByteDecoder& FourBytes() {
    thread_local FourByteDecoder d;
    return d;
}

bool IsFourByteForm(std::string_view in) {
    auto b = [&](size_t i) { return static_cast<unsigned char>(in[i]); };
    return in.size() >= 4 && b(0) >= kLeadFirst && b(0) <= kLeadLast && b(1) >= 0x30 &&
           b(1) <= 0x39 && b(2) >= kLeadFirst && b(2) <= kLeadLast && b(3) >= 0x30 && b(3) <= 0x39;
}

// True when 8 bytes at p are all ASCII.
bool Ascii8(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return (v & 0x8080808080808080ull) == 0;
}

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// GB18030 to UTF-8. onBad is asked, for a byte that starts no character, whether to go on
// (after writing U+FFFD) or stop.
template <bool kStrict>
bool Decode(std::string_view in, std::string& out) {
    const Tables& t = GetTables();
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const size_t size = in.size();
    // Two GBK bytes become at most three of UTF-8; a single bad byte becomes three.
    out.resize(size + size / 2 + 16);
    size_t o = 0, i = 0;
    while (i < size) {
        if (out.size() - o < 16) out.resize(out.size() * 2);
        char* dst = out.data() + o;
        if (s[i] < 0x80) {
            // Runs of ASCII, eight bytes at a time.
            size_t room = out.size() - o;
            size_t start = i;
            while (i + 8 <= size && i - start + 8 <= room && Ascii8(in.data() + i)) i += 8;
            while (i < size && i - start < room && s[i] < 0x80) ++i;
            std::memcpy(dst, in.data() + start, i - start);
            o += i - start;
            continue;
        }
        if (t.ok && i + 1 < size && s[i] >= kLeadFirst && s[i] <= kLeadLast && IsTrail(s[i + 1])) {
            uint32_t e = t.decode[TwoByteIndex(s[i], s[i + 1])];
            if (e != 0) {
                o += PutUtf8(e & kCodePointMask, dst);
                i += 2;
                continue;
            }
        }
        if (!t.ok || IsFourByteForm(in.substr(i))) {
            auto [cp, n] = FourBytes().Decode(in.substr(i));
            if (n != 0) {
                o += PutUtf8(cp, dst);
                i += n;
                continue;
            }
        }
        if (kStrict) return false;
        std::memcpy(dst, kReplacement, 3);
        o += 3;
        ++i;
    }
    out.resize(o);
    return true;
}

// Walks UTF-8 text as GBK: put(bytes, n) for each converted character (n is 0, 1 or 2), or
// onBad() for a character GBK cannot hold or a malformed sequence; onBad returns false to stop.
template <typename Put, typename OnBad>
bool EncodeWalk(std::string_view in, Put put, OnBad onBad) {
    const Tables& t = GetTables();
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    size_t i = 0;
    while (i < in.size()) {
        if (s[i] < 0x80) {
            size_t start = i;
            while (i + 8 <= in.size() && Ascii8(in.data() + i)) i += 8;
            while (i < in.size() && s[i] < 0x80) ++i;
            put(in.data() + start, i - start);
            continue;
        }
        size_t n = ValidUtf8CharLength(in.substr(i));
        if (n == 0) {
            if (!onBad()) return false;
            ++i;
            continue;
        }
        uint32_t cp = Utf8CodePoint(s + i, n);
        i += n;
        uint16_t code = cp < 0x10000 && t.ok ? t.encode[cp] : 0;
        if (code != 0) {
            const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
            put(bytes, 2);
        } else if (cp == kEuro) {
            put("\x80", 1);
        } else if (cp >= 0xE0000 && cp <= 0xE007F) {
            // Tag characters carry no text; the converter has always dropped them.
        } else if (!onBad()) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
    std::string out;
    Decode<false>(gbk, out);
    return out;
}

std::optional<std::string> GbkToUtf8Strict(std::string_view gbk) {
    std::string out;
    if (!Decode<true>(gbk, out)) return std::nullopt;
    return out;
}

bool IsStrictGbk(std::string_view gbk) {
    const Tables& t = GetTables();
    const auto* s = reinterpret_cast<const unsigned char*>(gbk.data());
    for (size_t i = 0; i < gbk.size();) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        if (!t.ok || i + 1 >= gbk.size() || s[i] < kLeadFirst || s[i] > kLeadLast ||
            !IsTrail(s[i + 1])) {
            return false;
        }
        if (!(t.decode[TwoByteIndex(s[i], s[i + 1])] & kInGbk)) return false;
        i += 2;
    }
    return true;
}

std::string Utf8ToGbk(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    EncodeWalk(
        utf8, [&](const char* p, size_t n) { out.append(p, n); },
        [&] {
            out += '?';
            return true;
        });
    return out;
}

std::optional<std::string> Utf8ToGbkStrict(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    if (!EncodeWalk(
            utf8, [&](const char* p, size_t n) { out.append(p, n); }, [] { return false; })) {
        return std::nullopt;
    }
    return out;
}

size_t GbkByteLength(std::string_view utf8) {
    size_t bytes = 0;
    EncodeWalk(
        utf8, [&](const char*, size_t n) { bytes += n; },
        [&] {
            ++bytes;
            return true;
        });
    return bytes;
}

size_t GbkLength(std::string_view utf8) {
    size_t single = 0, high = 0;
    auto count = [&](const char* p, size_t n) {
        for (size_t k = 0; k < n; ++k) (static_cast<unsigned char>(p[k]) >= 0x80 ? high : single)++;
    };
    EncodeWalk(utf8, count, [&] {
        ++single;  // "?"
        return true;
    });
    return single + high / 2;
}

std::string GbkLeft(std::string_view utf8, size_t n) {
    size_t pos = 0;
    for (size_t taken = 0; taken < n && pos < utf8.size(); ++taken) {
        size_t len = ValidUtf8CharLength(utf8.substr(pos));
        pos += len == 0 ? 1 : len;
    }
    return std::string(utf8.substr(0, pos));
}

std::string GbkCutToBytes(std::string_view utf8, size_t maxBytes) {
    size_t pos = 0, bytes = 0;
    while (pos < utf8.size()) {
        size_t len = ValidUtf8CharLength(utf8.substr(pos));
        if (len == 0) len = 1;
        // ASCII is one GBK byte; any other character is two (unconvertible ones become "?",
        // one byte, but counting two keeps the cut safe).
        size_t cost = len == 1 ? 1 : 2;
        if (bytes + cost > maxBytes) break;
        bytes += cost;
        pos += len;
    }
    return std::string(utf8.substr(0, pos));
}

bool IsValidUtf8(std::string_view text) {
    while (!text.empty()) {
        size_t n = ValidUtf8CharLength(text);
        if (n == 0) return false;
        text.remove_prefix(n);
    }
    return true;
}

}  // namespace velkor
