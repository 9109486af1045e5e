// The table-driven GBK converter against glibc's iconv over the whole two-byte code space, every
// Unicode code point and random byte strings: the tables must never drift from the converter
// the program used before them.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <optional>
#include <random>
#include <string>

#include "wire/gbk.h"

namespace velkor {
namespace {

// The conversion as iconv does it, with the same rules for bad input: U+FFFD (decoding) or "?"
// (encoding) for each bad sequence, one byte skipped for a malformed one, a whole character
// for an unconvertible one.
class IconvReference {
  public:
    IconvReference(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~IconvReference() { iconv_close(cd_); }
    IconvReference(const IconvReference&) = delete;
    IconvReference& operator=(const IconvReference&) = delete;

    std::optional<std::string> Run(std::string_view in, bool strict, bool decoding) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out;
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
            if (rc != static_cast<size_t>(-1) || err == E2BIG) continue;
            if (strict) return std::nullopt;
            if (decoding) {
                out += "\xEF\xBF\xBD";
                in.remove_prefix(1);
            } else {
                out += '?';
                in.remove_prefix(Utf8Length(in));
            }
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

  private:
    // Length of the character iconv refused: a whole well-formed one, else one byte.
    static size_t Utf8Length(std::string_view s) {
        for (size_t n = 2; n <= 4; ++n) {
            if (s.size() >= n && IsValidUtf8(s.substr(0, n))) return n;
        }
        return 1;
    }
    iconv_t cd_;
};

std::string Utf8Of(uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += char(cp);
    } else if (cp < 0x800) {
        s += char(0xC0 | cp >> 6);
        s += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += char(0xE0 | cp >> 12);
        s += char(0x80 | (cp >> 6 & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    } else {
        s += char(0xF0 | cp >> 18);
        s += char(0x80 | (cp >> 12 & 0x3F));
        s += char(0x80 | (cp >> 6 & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    }
    return s;
}

std::string Hex(std::string_view bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string h;
    for (unsigned char c : bytes) (h += kHex[c >> 4]) += kHex[c & 15];
    return h;
}

TEST(GbkTable, DecodesEveryTwoByteCodeAsIconv) {
    IconvReference gb18030("UTF-8", "GB18030");
    IconvReference toGbk("GBK", "UTF-8");
    size_t inGbk = 0;
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            // Between ASCII neighbours, so a code that swallows or leaks a byte shows.
            const std::string code{char(lead), char(trail)};
            const std::string text = "a" + code + "z";
            ASSERT_EQ(GbkToUtf8(text), *gb18030.Run(text, false, true)) << Hex(code);
            ASSERT_EQ(GbkToUtf8Strict(text), gb18030.Run(text, true, true)) << Hex(code);
            // GBK proper, what a query may carry: bytes that read as text and are written back
            // the same.
            const auto utf8 = gb18030.Run(code, true, true);
            const auto back = utf8 ? toGbk.Run(*utf8, true, false) : std::nullopt;
            const bool strictGbk = back && *back == code;
            ASSERT_EQ(IsStrictGbk(code), strictGbk) << Hex(code);
            inGbk += strictGbk && lead >= 0x80;
        }
    }
    EXPECT_EQ(inGbk, 21791u);  // GBK's two-byte codes
}

TEST(GbkTable, DecodesFourByteFormsAndCutSequencesAsIconv) {
    IconvReference gb18030("UTF-8", "GB18030");
    const std::string cases[] = {
        "\x81\x30\x81\x30",  // U+0080
        "\x84\x31\xA4\x39",  // U+FFFF
        "\x90\x30\x81\x30",  // U+10000
        "\xE3\x32\x9A\x35",  // U+10FFFF
        "\xFE\x39\xFE\x39",  // beyond every assigned form
        "\x81\x30\x81",      // cut at the end
        "\x81\x30\x20\x30",  // broken third byte
        "\x81",
        "\x80",
        "\xFF",
        "\xA1\x7F",
        "\xA1\xFF",
        "\xB0\xA1\xB0",
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GbkToUtf8(c), *gb18030.Run(c, false, true)) << Hex(c);
        EXPECT_EQ(GbkToUtf8Strict(c), gb18030.Run(c, true, true)) << Hex(c);
    }
    EXPECT_FALSE(IsStrictGbk("\x81\x30\x81\x30"));  // GB18030 only
}

TEST(GbkTable, EncodesEveryCodePointAsIconv) {
    IconvReference toGbk("GBK", "UTF-8");
    for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::string text = "a" + Utf8Of(cp) + "z";
        const auto want = toGbk.Run(text, false, false);
        ASSERT_EQ(Utf8ToGbk(text), *want) << std::hex << cp;
        ASSERT_EQ(Utf8ToGbkStrict(text), toGbk.Run(text, true, false)) << std::hex << cp;
        ASSERT_EQ(GbkByteLength(text), want->size()) << std::hex << cp;
    }
}

TEST(GbkTable, RandomBytesConvertAsIconv) {
    IconvReference gb18030("UTF-8", "GB18030");
    IconvReference toGbk("GBK", "UTF-8");
    std::mt19937 random(25);
    // Bytes drawn mostly from the ranges that matter: ASCII, lead bytes, trail bytes, the
    // four-byte form's digits, and UTF-8's lead and continuation bytes.
    const std::string pool =
        "aZ0@|\x30\x39\x7F\x80\x81\xA1\xB0\xC3\xE4\xED\xF0\xF4\xFE\xFF\x40\xB8\xBF";
    for (int round = 0; round < 20000; ++round) {
        std::string text(random() % 24, '\0');
        for (char& c : text) c = random() % 3 ? pool[random() % pool.size()] : char(random());
        ASSERT_EQ(GbkToUtf8(text), *gb18030.Run(text, false, true)) << Hex(text);
        ASSERT_EQ(GbkToUtf8Strict(text), gb18030.Run(text, true, true)) << Hex(text);
        ASSERT_EQ(Utf8ToGbk(text), *toGbk.Run(text, false, false)) << Hex(text);
        ASSERT_EQ(Utf8ToGbkStrict(text), toGbk.Run(text, true, false)) << Hex(text);
        // Characters counted as the board counts them, from the converted form.
        const std::string gbk = *toGbk.Run(text, false, false);
        size_t single = 0, high = 0;
        for (unsigned char c : gbk) (c >= 0x80 ? high : single)++;
        ASSERT_EQ(GbkLength(text), single + high / 2) << Hex(text);
    }
}

}  // namespace
}  // namespace velkor
