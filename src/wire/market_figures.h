#pragma once
// The board's figures for one list over the last day or week, as the market script answers
// them: notices per hour, the spread of stated prices per destination and box type, and the
// destinations named most. One text, written by the server and read by the client.
//
//   M|<hours>|<first hour, seconds since 1970>|<notices>|<notices with a price>
//   H|<count of the first hour>,<count of the next>,…      (exactly <hours> numbers)
//   D|<destination>|<notices>                              (most first)
//   P|<destination>|<box or empty>|<unit>|<n>|<min>|<q1>|<median>|<q3>|<max>   (most first)

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

// The spans the script takes (Span=day, Span=week).
inline constexpr int kMarketDayHours = 24;
inline constexpr int kMarketWeekHours = 24 * 7;

struct PriceSpread {
    std::string destination;
    std::string box;   // empty: no box type stated
    std::string unit;  // 元, 元/车, 元/吨, 元/柜
    int64_t count = 0;
    double min = 0, q1 = 0, median = 0, q3 = 0, max = 0;
};

struct DestinationCount {
    std::string destination;
    int64_t count = 0;
};

struct MarketFigures {
    int hours = 0;
    int64_t firstHour = 0;  // start of the first bucket, seconds since 1970 (UTC)
    int64_t notices = 0;
    int64_t priced = 0;
    std::vector<int64_t> perHour;
    std::vector<DestinationCount> destinations;
    std::vector<PriceSpread> prices;
};

std::string FormatMarketFigures(const MarketFigures& figures);
// Nothing when the text is not such an answer.
std::optional<MarketFigures> ParseMarketFigures(std::string_view text);

// The quartiles of sorted values (linear between neighbours, as spreadsheets compute them).
// `sorted` must not be empty.
double SortedQuantile(const std::vector<double>& sorted, double q);

}  // namespace velkor
