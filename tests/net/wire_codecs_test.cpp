/*
 * Tests the wire codecs: lenient and strict Base64, GBK conversion with its replacement rules and
 * lengths, and URL escaping of GBK bytes.
 */
#include <gtest/gtest.h>

#include "wire/base64.h"
#include "wire/gbk.h"
#include "wire/url_encoding.h"

namespace velkor {
namespace {

// Lenient decoding pads short input, reads unknown characters as 0, and stops at the first NUL
// byte it produces.
TEST(Base64, LenientDecodeCases) {
    struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {"VGVzdE9L", "TestOK"}, {"QUI", "AB"},  // padded to QUI=
        {"QUI=", "AB"},         {"QQ", "A"},   {"", ""},
        {"====", ""},    // more padding than bytes must not underflow
        {"QU*=", "A@"},  // unknown character counts as 0
        {"QQBC", "A"},   // ends at the first NUL
    };
    for (const auto& c : cases) EXPECT_EQ(Base64DecodeLenient(c.in), c.out) << c.in;
}

TEST(Base64, RoundTripAndStrictRejects) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    // Lengths 0 to 7 cover every remainder modulo 3, so each padding form is round-tripped.
    for (size_t n = 0; n < 8; ++n) {
        std::string part = all.substr(100, n), back;
        ASSERT_TRUE(Base64DecodeStrict(Base64Encode(part), back));
        EXPECT_EQ(back, part);
    }
    std::string out;
    // Strict decoding refuses missing padding, padding in the middle, unknown characters and data
    // after padding.
    for (const char* bad : {"QUI", "Q===", "QU=I", "QU!=", "QQ==QQ=="}) {
        EXPECT_FALSE(Base64DecodeStrict(bad, out)) << bad;
    }
}

TEST(Gbk, ConvertsBothWaysAndMarksBadBytes) {
    const std::string utf8 = "上海→深圳 40尺";
    std::string gbk = Utf8ToGbk(utf8);
    EXPECT_EQ(gbk.substr(0, 4), "\xC9\xCF\xBA\xA3");
    // "→" exists in GBK (A1FA).
    EXPECT_EQ(GbkToUtf8(gbk), utf8);
    // A lone lead byte has no UTF-8 form, so the strict converter returns nothing.
    EXPECT_FALSE(GbkToUtf8Strict("\xC9").has_value());
    // An invalid byte becomes EF BF BD, the UTF-8 form of U+FFFD, and conversion goes on with the
    // next byte.
    EXPECT_EQ(GbkToUtf8("a\xFF"
                        "b"),
              "a\xEF\xBF\xBD"
              "b");
    // A character that GBK lacks, or a cut UTF-8 sequence, becomes "?".
    EXPECT_EQ(Utf8ToGbk("a😀b"), "a?b");
    EXPECT_FALSE(Utf8ToGbkStrict("😀").has_value());
    EXPECT_EQ(Utf8ToGbk("a\xC3"), "a?");
}

TEST(Gbk, SecondByteMayBeAtOrBar) {
    // U+4E02 is 0x81 0x40 in GBK: its second byte is "@".
    EXPECT_EQ(Utf8ToGbk("\xE4\xB8\x82"), "\x81\x40");
    EXPECT_EQ(GbkToUtf8("\x81\x40"), "\xE4\xB8\x82");
}

// GbkLength counts characters while GbkByteLength counts two bytes for each Chinese character;
// cutting to 5 bytes stops before the second character instead of splitting it.
TEST(Gbk, LengthsAndCuts) {
    EXPECT_EQ(GbkLength("ab上海"), 4u);
    EXPECT_EQ(GbkByteLength("ab上海"), 6u);
    EXPECT_EQ(GbkLeft("ab上海c", 3), "ab上");
    EXPECT_EQ(GbkCutToBytes("ab上海", 4), "ab上");
    EXPECT_EQ(GbkCutToBytes("ab上海", 5), "ab上");  // never half a character
    EXPECT_EQ(GbkCutToBytes("ab上海", 6), "ab上海");
    EXPECT_TRUE(IsValidUtf8("上海"));
    EXPECT_FALSE(IsValidUtf8("\xE4\xB8"));
}

TEST(UrlEncoding, EscapesAsTheScriptsExpect) {
    EXPECT_EQ(UrlEncode("a b"), "a+b");
    // "-" and "." are escaped too, not kept as plain characters.
    EXPECT_EQ(UrlEncode("-"), "%2D");
    EXPECT_EQ(UrlEncode("."), "%2E");
    EXPECT_EQ(UrlEncode("上"), "%C9%CF");
    EXPECT_EQ(UrlEncode(""), "");
    EXPECT_EQ(UrlEncode("abc123"), "abc123");
    EXPECT_EQ(UrlEncode("a&b=c"), "a%26b%3Dc");
}

TEST(UrlEncoding, DecodeUndoesEncodeAndRejectsBrokenEscapes) {
    std::string gbk = Utf8ToGbk("上海 a&b.-_");
    // Encoding then decoding returns the exact GBK bytes; a "%" without two hex digits makes
    // decoding fail.
    EXPECT_EQ(UrlDecodeBytes(UrlEncodeBytes(gbk)), gbk);
    EXPECT_EQ(UrlDecodeBytes("a%2x"), std::nullopt);
    EXPECT_EQ(UrlDecodeBytes("a%2"), std::nullopt);
    EXPECT_EQ(UrlDecodeBytes("%"), std::nullopt);
    EXPECT_EQ(UrlDecodeBytes("%41%62"), "Ab");
}

}  // namespace
}  // namespace velkor
