#pragma once
// What a notice states about its trip, read from its text and start city: where it starts
// and where it goes (prefectures of the region tables), the box types, the weight and the
// price with its unit. Only what the text says: a fact it does not state stays unknown, and
// a number counts as a price only with a price word or a money unit next to it (a phone
// number, a date or a count of boxes never becomes one).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velkor {

class RegionTable;

enum class PriceUnit {
    None = 0,
    Total = 1,     // 元 for the whole job
    PerTruck = 2,  // 元/车
    PerTon = 3,    // 元/吨
    PerBox = 4,    // 元/柜, 元/箱
};

// The unit as the board writes it ("元", "元/车", "元/吨", "元/柜"); empty for None.
std::string_view PriceUnitText(PriceUnit unit);

struct NoticeFacts {
    std::string start;               // prefecture, short form (上海, 苏州); empty when unknown
    std::string destination;         // the same
    std::vector<std::string> boxes;  // 20GP, 40GP, 40HQ, 45HQ, 20RF, 40RF…, each once
    std::optional<double> weightTons;
    std::optional<double> price;  // in 元
    PriceUnit unit = PriceUnit::None;

    // The first box type, or empty.
    std::string_view Box() const { return boxes.empty() ? std::string_view{} : boxes.front(); }
    // "3900元/车" style; empty without a price.
    std::string PriceText() const;
};

// Reads facts with the places of one region table; safe to share between threads once made.
class NoticeFactsReader {
  public:
    explicit NoticeFactsReader(const RegionTable& regions);
    // The reader of the compiled-in tables.
    static const NoticeFactsReader& BuiltIn();

    NoticeFacts Read(std::string_view content, std::string_view startCity) const;

    // The prefecture (short form) of the longest place name at the start of `text`, and the
    // number of bytes it took; nothing when no name starts there.
    std::optional<std::pair<std::string, size_t>> PlaceAt(std::string_view text) const;

  private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // Any name -> its prefecture.
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> prefectureOf_;
    // The first bytes (up to 3) of every name: most positions of a text start none.
    std::unordered_set<uint32_t> starts_;
    size_t longestName_ = 0;
};

}  // namespace velkor
