#pragma once
// The built-in geography every region picker uses, shared by the client and the board
// server: the 31 provinces in picker order, the parent-to-child pairs (province to
// prefecture, prefecture to county-level unit) and the place-name to telephone area-code
// rows. Places are known by name alone; every lookup compares whole UTF-8 names exactly.
// The tables are compiled in from data/regions (see its README for the sources and counts).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velkor {

class RegionTable {
  public:
    // The compiled-in tables, parsed on first use; safe from any thread.
    static const RegionTable& BuiltIn();

    // Tables from the three TSV texts (provinces; parent, child; name, code). Nothing and a
    // reason when a row has the wrong number of columns or a table is empty.
    static std::optional<RegionTable> Parse(std::string_view provincesTsv,
                                            std::string_view pairsTsv,
                                            std::string_view areaCodesTsv, std::string* error);

    // The 31 province names in picker order (no sentinel).
    const std::vector<std::string>& Provinces() const { return provinces_; }
    bool IsProvince(std::string_view name) const;

    // The children of every pair whose parent is exactly `name`, in table order: a
    // province's prefectures or a prefecture's county-level units. Empty for unknown names,
    // the empty name and "NULL".
    const std::vector<std::string>& ChildrenOf(std::string_view name) const;

    // The code of the first area-code row whose place name occurs anywhere in `text`;
    // empty when none does. Row order decides (北京市 wins over any later row).
    std::string AreaCodeFor(std::string_view text) const;
    // The code of the first row whose place name contains `name` (上海 finds 上海市); empty
    // for the empty name or when none does. The board caption uses it.
    std::string AreaCodeContaining(std::string_view name) const;

    // All pairs and area-code rows in table order.
    const std::vector<std::pair<std::string, std::string>>& Pairs() const { return pairs_; }
    const std::vector<std::pair<std::string, std::string>>& AreaCodes() const { return areaCodes_; }

  private:
    RegionTable() = default;

    std::vector<std::string> provinces_;
    std::vector<std::pair<std::string, std::string>> pairs_;
    std::map<std::string, std::vector<std::string>, std::less<>> children_;
    std::vector<std::pair<std::string, std::string>> areaCodes_;
};

}  // namespace velkor
