/*
 * Base64 encoding with the standard alphabet, and two decoders that treat bad input differently.
 * Both decoders look characters up in kDecode, a 256-entry table built at compile time from
 * kAlphabet. The lenient one turns any unknown byte into zero bits and never fails, while the
 * strict one reports a bad length, character or padding through its bool.
 */
#include "wire/base64.h"

#include <array>
#include <cstdint>

namespace velkor {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// -1 for characters outside the alphabet (including "=").
constexpr std::array<int8_t, 256> MakeDecodeTable() {
    std::array<int8_t, 256> table{};
    // Every byte starts at -1, so only the 64 alphabet characters get a value.
    for (auto& v : table) v = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}
constexpr auto kDecode = MakeDecodeTable();

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    // Each started group of three bytes gives four characters: 5 bytes reserve (5 + 2) / 3 * 4 =
    // 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes packed into 24 bits, then cut into four 6-bit alphabet indices from the top.
        uint32_t v =
            (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One or two bytes are left over: "M" (0x4D) gives v = 0x4D0000, whose indices 19 and 16 yield
    // "TQ==".
    size_t rest = bytes.size() - i;
    if (rest == 1) {
        uint32_t v = uint8_t(bytes[i]) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string Base64DecodeLenient(std::string_view text) {
    // Read as if padded with "=" to whole groups of four; a character outside the alphabet
    // counts as zero bits, and every trailing "=" drops one byte from the end.
    const size_t missing = (4 - text.size() % 4) % 4;
    size_t trailing = missing;
    // trailing starts at missing and grows by one for each "=" at the end of text; "TQ==" gives 2.
    while (trailing - missing < text.size() && text[text.size() - 1 - (trailing - missing)] == '=')
        ++trailing;

    const size_t groups = (text.size() + missing) / 4;
    std::string out(groups * 3, '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    auto bits = [](unsigned char c) { return uint32_t(kDecode[c] < 0 ? 0 : kDecode[c]); };
    char* dst = out.data();
    const size_t whole = text.size() / 4;
    for (size_t g = 0; g < whole; ++g, in += 4, dst += 3) {
        uint32_t v = bits(in[0]) << 18 | bits(in[1]) << 12 | bits(in[2]) << 6 | bits(in[3]);
        dst[0] = char(v >> 16);
        dst[1] = char(v >> 8);
        dst[2] = char(v);
    }
    // Only the text.size() % 4 characters actually present are read; the rest count as zero bits.
    // "TWE" gives the bytes 'M', 'a', 0, and trailing 1 leaves "Ma".
    if (whole < groups) {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) v = v << 6 | (k < text.size() % 4 ? bits(in[k]) : 0);
        dst[0] = char(v >> 16);
        dst[1] = char(v >> 8);
        dst[2] = char(v);
    }
    // An input made only of "=" would ask to drop more bytes than exist.
    out.resize(trailing >= out.size() ? 0 : out.size() - trailing);

    // The cut falls at the first NUL from any source, including one decoded from unknown
    // characters in the middle of the text.
    size_t nul = out.find('\0');
    if (nul != std::string::npos) out.resize(nul);
    return out;
}

bool Base64DecodeStrict(std::string_view text, std::string& out) {
    out.clear();
    if (text.size() % 4 != 0) return false;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int pad = 0;
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) {
            char c = text[i + k];
            if (c == '=') {
                // Padding only in the last group, only in its last two places, and only at
                // the end.
                if (!last || k < 2) return false;
                ++pad;
                // Padding still shifts in six zero bits, so the real bytes stay in their places.
                v <<= 6;
                continue;
            }
            // A real character after "=", as in "TQ=A", is rejected.
            if (pad > 0) return false;
            int8_t d = kDecode[static_cast<unsigned char>(c)];
            if (d < 0) return false;
            v = (v << 6) | uint32_t(d);
        }
        // Two pads keep one byte, one pad keeps two, and none keeps three.
        out += char((v >> 16) & 0xFF);
        if (pad < 2) out += char((v >> 8) & 0xFF);
        if (pad < 1) out += char(v & 0xFF);
    }
    return true;
}

}  // namespace velkor
