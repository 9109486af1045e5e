#pragma once
// The region tables (provinces, prefectures and counties, telephone area codes) as the board
// uses them: the client's own RegionTable read from the TSV files of data/regions, plus the
// views the board needs to widen a province to its cities and to seed believable notices.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "place_matcher.h"
#include "wire/region_table.h"

namespace velkor::server {

class RegionData {
  public:
    // False (with a message) when a file is missing or malformed.
    bool Load(const std::string& dir, std::string& error);

    const std::vector<std::string>& Provinces() const;
    bool IsProvince(std::string_view name) const;
    // The prefectures of a province, in table order; empty for other names.
    const std::vector<std::string>& PrefecturesOf(std::string_view province) const;
    // The county-level units of a prefecture (without the row that repeats its full name).
    const std::vector<std::string>& CountiesOf(std::string_view prefecture) const;
    // The province a prefecture belongs to; empty when unknown.
    std::string ProvinceOf(std::string_view prefecture) const;
    // The area code of the first table row whose name occurs in the text; empty when none.
    std::string AreaCode(std::string_view place) const;
    // Every name of the tables (provinces, prefectures, counties, area code places).
    const PlaceMatcher& Places() const { return places_; }
    // The tables themselves (the built-in ones until Load succeeded).
    const RegionTable& Table() const { return table_ ? *table_ : RegionTable::BuiltIn(); }

  private:
    std::optional<RegionTable> table_;
    std::map<std::string, std::vector<std::string>, std::less<>> counties_;
    PlaceMatcher places_;
};

}  // namespace velkor::server
