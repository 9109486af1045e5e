/*
 * Escapes text for the board's query strings and undoes the escaping: UrlEncode turns UTF-8 into
 * GBK and passes the bytes to UrlEncodeBytes, while UrlDecodeBytes returns raw bytes with no GBK
 * conversion.
 */
#include "wire/url_encoding.h"

#include "wire/gbk.h"

namespace velkor {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::string UrlEncodeBytes(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (unsigned char c : bytes) {
        if (IsAsciiAlnum(c)) {
            out += static_cast<char>(c);
        } else if (IsBlank(c)) {
            // All six blank bytes become "+", which decodes to a plain space, so a tab or newline
            // comes back as a space.
            out += '+';
        } else {
            out += '%';
            // The high nibble comes first: "&" (0x26) becomes "%26".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string UrlEncode(std::string_view utf8) { return UrlEncodeBytes(Utf8ToGbk(utf8)); }

std::optional<std::string> UrlDecodeBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Two more bytes must follow, so a "%" among the last two bytes fails.
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = HexValue(text[i + 1]);
            int lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // For "%3D" this is 3 * 16 + 13 = 61, the byte "=".
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace velkor
