#pragma once
// GBK lives only at the program's edges (the wire, the settings file, byte-length rules).
// Inside, every text is UTF-8; these functions convert and measure at those edges.

#include <optional>
#include <string>
#include <string_view>

namespace velkor {

// GBK (read as GB18030, its superset) to UTF-8. Bytes that do not form a character become
// U+FFFD; nothing is dropped silently.
std::string GbkToUtf8(std::string_view gbk);
// The same, but nullopt when any byte sequence is invalid.
std::optional<std::string> GbkToUtf8Strict(std::string_view gbk);
// True when the bytes are ASCII and two-byte GBK codes only (no GB18030-only code, no
// four-byte form, no stray byte).
bool IsStrictGbk(std::string_view gbk);

// UTF-8 to GBK. A character GBK cannot hold (or a broken UTF-8 sequence) becomes "?".
std::string Utf8ToGbk(std::string_view utf8);
// The same, but nullopt when any character cannot be converted.
std::optional<std::string> Utf8ToGbkStrict(std::string_view utf8);

// Number of bytes the text takes in GBK.
size_t GbkByteLength(std::string_view utf8);

// Number of characters as the board counts them: single-byte characters count one, each
// two-byte GBK character counts one.
size_t GbkLength(std::string_view utf8);

// The first n characters of the text (never splits a character).
std::string GbkLeft(std::string_view utf8, size_t n);

// The longest prefix whose GBK form has at most maxBytes bytes, never splitting a
// character. Used for the fixed-width fields of the wire and the settings file.
std::string GbkCutToBytes(std::string_view utf8, size_t maxBytes);

// True when the text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace velkor
