#pragma once
// Base64 as the board's wire uses it: replies travel as the Base64 text of their GBK bytes.

#include <string>
#include <string_view>

namespace velkor {

// Standard alphabet with "=" padding.
std::string Base64Encode(std::string_view bytes);

// The client's forgiving decoder: pads to a multiple of four with "=", counts any character
// outside the alphabet as 0, drops one output byte per trailing "=", and ends the result at
// the first NUL byte (replies are taken as NUL-terminated texts).
std::string Base64DecodeLenient(std::string_view text);

// Strict decoder for the server's own checks: false on a bad character, bad length or bad
// padding.
bool Base64DecodeStrict(std::string_view text, std::string& out);

}  // namespace velkor
