#include "wire/gbk.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace velkor {
namespace {

// One converter per direction and thread: iconv_open is far more expensive than a
// conversion, and an iconv_t must not be shared between threads.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much as possible. On an invalid or unconvertible sequence, calls
    // onBad(remaining input, output) which must consume at least one input byte by
    // advancing the input view, and returns false to stop.
    template <typename OnBad>
    bool Run(std::string_view in, std::string& out, OnBad onBad) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.clear();
        out.reserve(in.size() * 3 / 2 + 16);
        char buffer[4096];
        while (!in.empty()) {
            char* src = const_cast<char*>(in.data());
            size_t srcLeft = in.size();
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            int err = errno;
            out.append(buffer, dst - buffer);
            in.remove_prefix(in.size() - srcLeft);
            if (rc != static_cast<size_t>(-1)) continue;
            if (err == E2BIG) continue;
            // EILSEQ or EINVAL (a sequence cut at the end).
            if (!onBad(in, out)) return false;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return true;
    }

  private:
    iconv_t cd_;
};

Converter& FromGbk() {
    thread_local Converter c("UTF-8", "GB18030");
    return c;
}

Converter& ToGbk() {
    thread_local Converter c("GBK", "UTF-8");
    return c;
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

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
    std::string out;
    FromGbk().Run(gbk, out, [](std::string_view& in, std::string& o) {
        o += "\xEF\xBF\xBD";
        in.remove_prefix(1);
        return true;
    });
    return out;
}

std::optional<std::string> GbkToUtf8Strict(std::string_view gbk) {
    std::string out;
    if (!FromGbk().Run(gbk, out, [](std::string_view&, std::string&) { return false; })) {
        return std::nullopt;
    }
    return out;
}

std::string Utf8ToGbk(std::string_view utf8) {
    std::string out;
    ToGbk().Run(utf8, out, [](std::string_view& in, std::string& o) {
        o += '?';
        size_t n = ValidUtf8CharLength(in);
        in.remove_prefix(n == 0 ? 1 : n);
        return true;
    });
    return out;
}

std::optional<std::string> Utf8ToGbkStrict(std::string_view utf8) {
    std::string out;
    if (!ToGbk().Run(utf8, out, [](std::string_view&, std::string&) { return false; })) {
        return std::nullopt;
    }
    return out;
}

size_t GbkByteLength(std::string_view utf8) { return Utf8ToGbk(utf8).size(); }

size_t GbkLength(std::string_view utf8) {
    std::string gbk = Utf8ToGbk(utf8);
    size_t single = 0, high = 0;
    for (unsigned char c : gbk) (c >= 0x80 ? high : single)++;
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
