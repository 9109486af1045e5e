#include "request_params.h"

#include <algorithm>

#include "wire/gbk.h"
#include "wire/url_encoding.h"

namespace velkor::server {
namespace {

// GBK bytes to UTF-8, refusing anything GBK cannot hold (GB18030's four-byte forms too).
std::optional<std::string> StrictGbk(std::string&& bytes) {
    // Plain ASCII reads the same in both (most names and values are).
    bool ascii = true;
    for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::move(bytes);
    if (!IsStrictGbk(bytes)) return std::nullopt;
    return GbkToUtf8(bytes);
}

bool NameLess(const std::pair<std::string, std::string>& a,
              const std::pair<std::string, std::string>& b) {
    return a.first < b.first;
}

}  // namespace

std::string DecodedParamName(std::string_view rawName) {
    auto decoded = UrlDecodeBytes(rawName);
    return decoded ? *decoded : std::string(rawName);
}

bool QueryNames(std::string_view raw, std::string_view name) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    while (!raw.empty()) {
        size_t amp = raw.find('&');
        std::string_view pair = raw.substr(0, amp);
        raw = amp == std::string_view::npos ? std::string_view{} : raw.substr(amp + 1);
        const std::string decoded = DecodedParamName(pair.substr(0, pair.find('=')));
        if (decoded.size() == name.size() &&
            std::equal(decoded.begin(), decoded.end(), name.begin(),
                       [&](char a, char b) { return lower(a) == lower(b); })) {
            return true;
        }
    }
    return false;
}

std::optional<int64_t> ParseDecimal(std::string_view text) {
    bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty() || text.size() > 18) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

std::optional<int64_t> ParseMemberToken(std::string_view text) {
    if (text.size() < 3 || text.front() != 'B' || text.back() != 'E') return std::nullopt;
    auto id = ParseDecimal(text.substr(1, text.size() - 2));
    if (!id || *id <= 0 || text[1] == '-') return std::nullopt;
    return id;
}

Params Params::Parse(std::string_view raw) {
    if (raw.size() > kMaxQueryBytes) throw BadRequest("query too long", 414);
    Params params;
    params.values_.reserve(static_cast<size_t>(std::count(raw.begin(), raw.end(), '&')) + 1);
    while (!raw.empty()) {
        size_t amp = raw.find('&');
        std::string_view pair = raw.substr(0, amp);
        raw = amp == std::string_view::npos ? std::string_view{} : raw.substr(amp + 1);
        if (pair.empty()) continue;
        size_t eq = pair.find('=');
        auto name = UrlDecodeBytes(pair.substr(0, eq));
        auto value = UrlDecodeBytes(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
        if (!name || !value) throw BadRequest("bad escape in query");
        if (name->empty()) throw BadRequest("empty parameter name");
        if (value->find('\0') != std::string::npos || name->find('\0') != std::string::npos) {
            throw BadRequest("NUL byte in parameter " + *name);
        }
        auto nameText = StrictGbk(std::move(*name));
        auto valueText = StrictGbk(std::move(*value));
        if (!nameText || !valueText) throw BadRequest("parameter is not GBK text");
        params.values_.emplace_back(std::move(*nameText), std::move(*valueText));
    }
    auto& values = params.values_;
    std::stable_sort(values.begin(), values.end(), NameLess);
    if (auto twice =
            std::adjacent_find(values.begin(), values.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; });
        twice != values.end()) {
        throw BadRequest("parameter given twice: " + twice->first);
    }
    return params;
}

const std::string* Params::Find(std::string_view name) const {
    auto it =
        std::lower_bound(values_.begin(), values_.end(), name,
                         [](const auto& entry, std::string_view n) { return entry.first < n; });
    return it != values_.end() && it->first == name ? &it->second : nullptr;
}

std::string Params::Text(std::string_view name, size_t maxBytes) const {
    const std::string* v = Find(name);
    if (!v) throw BadRequest("missing parameter " + std::string(name));
    if (GbkByteLength(*v) > maxBytes) throw BadRequest("parameter too long: " + std::string(name));
    return *v;
}

std::string Params::Text(std::string_view name, size_t maxBytes, std::string_view fallback) const {
    return Find(name) ? Text(name, maxBytes) : std::string(fallback);
}

int64_t Params::Number(std::string_view name, int64_t min, int64_t max) const {
    const std::string* v = Find(name);
    if (!v) throw BadRequest("missing parameter " + std::string(name));
    auto n = ParseDecimal(*v);
    if (!n) throw BadRequest("parameter is not a number: " + std::string(name));
    if (*n < min || *n > max) throw BadRequest("parameter out of range: " + std::string(name));
    return *n;
}

int64_t Params::Number(std::string_view name, int64_t min, int64_t max, int64_t fallback) const {
    return Find(name) ? Number(name, min, max) : fallback;
}

const std::string& Params::Action() const {
    const std::string* v = Find("action");
    if (!v) throw BadRequest("missing parameter action");
    return *v;
}

}  // namespace velkor::server
