#pragma once
// Query-string escaping as the board's scripts expect it: the GBK bytes of the text, letters
// and digits as they are, white space as "+", every other byte as "%XX" (upper-case hex).

#include <optional>
#include <string>
#include <string_view>

namespace velkor {

// Escapes raw bytes (already GBK).
std::string UrlEncodeBytes(std::string_view bytes);

// Escapes a UTF-8 text: converts it to GBK, then escapes the bytes.
std::string UrlEncode(std::string_view utf8);

// Undoes the escaping: "+" is a blank and "%XX" a byte; anything else is taken as it is.
// nullopt for a "%" that is not followed by two hexadecimal digits.
std::optional<std::string> UrlDecodeBytes(std::string_view text);

}  // namespace velkor
