/*
 * Reads C-style integers from text without calling the C library: CAtoll scans and clamps on
 * overflow, CAtoi and CAtol narrow its result by clamping again, and ParseDecimal puts a strict
 * shape check in front of CAtoll.
 */
#include "wire/c_number.h"

#include <climits>

namespace velkor {
namespace {

bool IsCBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

long long CAtoll(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsCBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulate as a negative number so LLONG_MIN fits.
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        // Stops before value * 10 - digit would fall below LLONG_MIN; the sign then picks which
        // limit to return.
        if (value < (LLONG_MIN + digit) / 10) return negative ? LLONG_MIN : LLONG_MAX;
        value = value * 10 - digit;
    }
    if (negative) return value;
    // The magnitude of LLONG_MIN cannot be negated, so "9223372036854775808" clamps to LLONG_MAX.
    return value == LLONG_MIN ? LLONG_MAX : -value;
}

int CAtoi(std::string_view text) {
    long long v = CAtoll(text);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

long CAtol(std::string_view text) {
    long long v = CAtoll(text);
    if (v > LONG_MAX) return LONG_MAX;
    if (v < LONG_MIN) return LONG_MIN;
    return static_cast<long>(v);
}

bool ParseDecimal(std::string_view text, long long& out) {
    while (!text.empty() && IsCBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsCBlank(text.back())) text.remove_suffix(1);
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
    // At most 19 digits after an optional "-"; a "+" sign fails the digit check.
    if (digits.empty() || digits.size() > 19) return false;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
    }
    long long v = CAtoll(text);
    // Because CAtoll clamps, either limit cannot be told apart from overflow, so both are refused
    // even when written out exactly.
    if (v == LLONG_MAX || v == LLONG_MIN) return false;
    out = v;
    return true;
}

}  // namespace velkor
