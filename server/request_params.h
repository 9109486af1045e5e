#pragma once
// The query string of a script request, decoded the way the board's clients encode it: "+" is
// a blank, "%XX" a byte, and the bytes are GBK. Anything else is refused with a 400 whose
// short reason names the parameter.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velkor::server {

// A refusal of the request: status (400, 404, 414) and a short plain-text reason. Thrown by
// the parameter readers and the scripts, answered by the HTTP front.
class BadRequest : public std::runtime_error {
  public:
    explicit BadRequest(const std::string& reason, int status = 400)
        : std::runtime_error(reason), status_(status) {}
    int Status() const { return status_; }

  private:
    int status_;
};

// Longest query string the scripts accept, in bytes as sent (a full publish request with
// every field at its width stays well below).
inline constexpr size_t kMaxQueryBytes = 6144;

class Params {
  public:
    // Throws BadRequest for a query that is too long, a bad escape, bytes that are not GBK,
    // a NUL byte, or a parameter given twice.
    static Params Parse(std::string_view rawQuery);

    bool Has(std::string_view name) const { return Find(name) != nullptr; }

    // A text of at most maxBytes GBK bytes; required unless a fallback is given.
    std::string Text(std::string_view name, size_t maxBytes) const;
    std::string Text(std::string_view name, size_t maxBytes, std::string_view fallback) const;

    // A decimal number in [min, max]; required unless a fallback is given.
    int64_t Number(std::string_view name, int64_t min, int64_t max) const;
    int64_t Number(std::string_view name, int64_t min, int64_t max, int64_t fallback) const;

    // The action parameter, required by every multi-action script.
    const std::string& Action() const;

  private:
    const std::string* Find(std::string_view name) const;

    // Sorted by name once parsed: a request carries a few tens at most.
    std::vector<std::pair<std::string, std::string>> values_;
};

// A parameter name as the scripts read it ("%53essionToken" is "SessionToken"); a name with
// a bad escape stays as it is. For decisions taken before the query is parsed (masking the
// log, caching), which must see the same names the scripts will.
std::string DecodedParamName(std::string_view rawName);
// Whether the raw query names the parameter, in any spelling or letter case.
bool QueryNames(std::string_view rawQuery, std::string_view name);

// Strict decimal: optional "-", 1 to 18 digits, nothing else.
std::optional<int64_t> ParseDecimal(std::string_view text);

// A member token "B<id>E" (collections are keyed by it); nullopt when malformed.
std::optional<int64_t> ParseMemberToken(std::string_view text);

}  // namespace velkor::server
