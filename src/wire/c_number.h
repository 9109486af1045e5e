#pragma once
// Number reading the way the C library's atoi/atol read: leading blanks, an optional sign,
// then digits up to the first other character; no digits give 0. Unlike atoi, a value out of
// range is clamped instead of being undefined.

#include <string_view>

namespace velkor {

long long CAtoll(std::string_view text);
int CAtoi(std::string_view text);
long CAtol(std::string_view text);

// Strict decimal integer (optional "-", digits only, surrounding blanks allowed): false for
// anything else or a value out of range. For values that must be numbers or nothing.
bool ParseDecimal(std::string_view text, long long& out);

}  // namespace velkor
