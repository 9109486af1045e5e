/*
 * Writes and reads the line-based market figures text. FormatMarketFigures emits the M line, the H
 * line, then the D and P lines. ParseMarketFigures takes lines in any order, except that H must
 * come after an M line. It rejects the whole text on an unknown line or a bad number, and at the
 * end checks that the H counts match the declared hours. SortedQuantile is a standalone helper for
 * the quartiles a P line carries.
 */
#include "market_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace velkor {
namespace {

// Always returns at least one part: an empty text gives one empty part and a trailing separator an
// empty last part, so "a,,b" yields a, empty, b.
std::vector<std::string_view> Split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    size_t from = 0;
    for (;;) {
        size_t at = text.find(sep, from);
        parts.push_back(text.substr(from, at == std::string_view::npos ? at : at - from));
        if (at == std::string_view::npos) return parts;
        from = at + 1;
    }
}

std::optional<int64_t> Integer(std::string_view text) {
    // Only unsigned digit strings; at most 18 digits keeps the value below 10^18, inside int64_t,
    // so the multiply cannot overflow.
    if (text.empty() || text.size() > 18) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<double> Decimal(std::string_view text) {
    if (text.empty() || text.size() > 24) return std::nullopt;
    std::string copy(text);
    char* end = nullptr;
    // The whole cell must be consumed and the value finite, so "12x", "inf" and "nan" are refused.
    double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Prints two decimals, then drops trailing zeros and a bare point: 12.50 gives 12.5, 3900.00 gives
// 3900, 0.00 gives 0.
std::string Amount(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string out = text;
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out;
}

}  // namespace

double SortedQuantile(const std::vector<double>& sorted, double q) {
    // Interpolates linearly at position q·(n−1). Example: {10,20,30,40} with q 0.25 gives at 0.75,
    // low 0, high 1, so 10 + 10·0.75 = 17.5; q 1 clamps high to the last index and gives 40.
    double at = q * static_cast<double>(sorted.size() - 1);
    size_t low = static_cast<size_t>(std::floor(at));
    size_t high = std::min(low + 1, sorted.size() - 1);
    return sorted[low] + (sorted[high] - sorted[low]) * (at - static_cast<double>(low));
}

std::string FormatMarketFigures(const MarketFigures& f) {
    std::string out = "M|" + std::to_string(f.hours) + "|" + std::to_string(f.firstHour) + "|" +
                      std::to_string(f.notices) + "|" + std::to_string(f.priced) + "\nH|";
    for (size_t i = 0; i < f.perHour.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(f.perHour[i]);
    }
    out += '\n';
    for (const auto& d : f.destinations) {
        out += "D|" + d.destination + "|" + std::to_string(d.count) + "\n";
    }
    for (const auto& p : f.prices) {
        out += "P|" + p.destination + "|" + p.box + "|" + p.unit + "|" + std::to_string(p.count) +
               "|" + Amount(p.min) + "|" + Amount(p.q1) + "|" + Amount(p.median) + "|" +
               Amount(p.q3) + "|" + Amount(p.max) + "\n";
    }
    return out;
}

std::optional<MarketFigures> ParseMarketFigures(std::string_view text) {
    MarketFigures f;
    bool head = false;
    for (std::string_view line : Split(text, '\n')) {
        // Strips a carriage return so CRLF text parses the same; blank lines are then ignored.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        auto cells = Split(line, '|');
        if (cells[0] == "M" && cells.size() == 5) {
            auto hours = Integer(cells[1]);
            auto first = Integer(cells[2]);
            auto notices = Integer(cells[3]);
            auto priced = Integer(cells[4]);
            if (!hours || !first || !notices || !priced || *hours <= 0 || *hours > 24 * 366) {
                return std::nullopt;
            }
            f.hours = static_cast<int>(*hours);
            f.firstHour = *first;
            f.notices = *notices;
            f.priced = *priced;
            head = true;
        } else if (cells[0] == "H" && cells.size() == 2 && head) {
            for (std::string_view cell : Split(cells[1], ',')) {
                auto count = Integer(cell);
                if (!count) return std::nullopt;
                f.perHour.push_back(*count);
            }
        } else if (cells[0] == "D" && cells.size() == 3) {
            auto count = Integer(cells[2]);
            if (!count) return std::nullopt;
            f.destinations.push_back({std::string(cells[1]), *count});
        } else if (cells[0] == "P" && cells.size() == 10) {
            PriceSpread p;
            p.destination = cells[1];
            p.box = cells[2];
            p.unit = cells[3];
            auto count = Integer(cells[4]);
            double* slots[] = {&p.min, &p.q1, &p.median, &p.q3, &p.max};
            if (!count) return std::nullopt;
            p.count = *count;
            for (int i = 0; i < 5; ++i) {
                auto value = Decimal(cells[5 + i]);
                if (!value) return std::nullopt;
                *slots[i] = *value;
            }
            f.prices.push_back(std::move(p));
        } else {
            return std::nullopt;
        }
    }
    // Repeated H lines append to one list, so this count check sees all of them; without an M line
    // the text is refused too.
    if (!head || f.perHour.size() != static_cast<size_t>(f.hours)) return std::nullopt;
    return f;
}

}  // namespace velkor
