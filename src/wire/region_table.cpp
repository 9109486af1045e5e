/*
 * Parses three tab-separated texts (provinces; parent and child; place name and area code) into a
 * RegionTable and answers lookups over it. Parse runs ReadRows on all three tables before it fills
 * anything, so a malformed text yields nullopt and never a partial table. BuiltIn parses the
 * compiled-in texts once and keeps the result for the program's life. IsProvince and both
 * area-code lookups scan vectors in table order, and ChildrenOf uses a map from parent name that
 * Parse builds from the pairs.
 */
#include "wire/region_table.h"

#include <algorithm>

namespace velkor {
namespace {

#include "wire/region_tables.inc"

// Rows of tab-separated columns; blank lines and a trailing CR are skipped.
bool ReadRows(std::string_view text, std::size_t columns, std::string_view table,
              std::vector<std::vector<std::string>>& rows, std::string* error) {
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline takes the rest of the text, and `find` returning npos
        // empties `text` so the loop ends.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        std::vector<std::string> row;
        for (;;) {
            // Each tab ends a cell, so "上海\t上海市" gives two cells, and a trailing tab gives an
            // empty last cell that the check below refuses.
            std::size_t tab = line.find('\t');
            row.emplace_back(line.substr(0, tab));
            if (tab == std::string_view::npos) break;
            line.remove_prefix(tab + 1);
        }
        // A row with the wrong number of cells or any empty cell fails the whole table, and the
        // error names that table.
        if (row.size() != columns ||
            std::any_of(row.begin(), row.end(), [](const auto& c) { return c.empty(); })) {
            if (error) *error = std::string(table) + ": malformed row";
            return false;
        }
        rows.push_back(std::move(row));
    }
    if (rows.empty()) {
        if (error) *error = std::string(table) + " is empty";
        return false;
    }
    return true;
}

// An empty vector that lives for the whole program, so ChildrenOf can return a reference for a
// name with no children.
const std::vector<std::string> kNoChildren;

}  // namespace

const RegionTable& RegionTable::BuiltIn() {
    static const RegionTable table = [] {
        std::string error;
        auto parsed = Parse(kProvincesTsv, kRegionPairsTsv, kAreaCodesTsv, &error);
        // The data is part of the build; a malformed table is a build fault.
        return parsed ? std::move(*parsed) : RegionTable();
    }();
    return table;
}

std::optional<RegionTable> RegionTable::Parse(std::string_view provincesTsv,
                                              std::string_view pairsTsv,
                                              std::string_view areaCodesTsv, std::string* error) {
    std::vector<std::vector<std::string>> provinces, pairs, codes;
    if (!ReadRows(provincesTsv, 1, "provinces", provinces, error) ||
        !ReadRows(pairsTsv, 2, "region pairs", pairs, error) ||
        !ReadRows(areaCodesTsv, 2, "area codes", codes, error)) {
        return std::nullopt;
    }
    RegionTable table;
    for (auto& row : provinces) table.provinces_.push_back(std::move(row[0]));
    for (auto& row : pairs) {
        // Both cells are copied into children_ before the moves below empty them, and a parent
        // listed many times gathers its children in table order.
        table.children_[row[0]].push_back(row[1]);
        table.pairs_.emplace_back(std::move(row[0]), std::move(row[1]));
    }
    for (auto& row : codes) table.areaCodes_.emplace_back(std::move(row[0]), std::move(row[1]));
    return table;
}

bool RegionTable::IsProvince(std::string_view name) const {
    return std::find(provinces_.begin(), provinces_.end(), name) != provinces_.end();
}

const std::vector<std::string>& RegionTable::ChildrenOf(std::string_view name) const {
    auto it = children_.find(name);
    return it == children_.end() ? kNoChildren : it->second;
}

std::string RegionTable::AreaCodeFor(std::string_view text) const {
    for (const auto& [name, code] : areaCodes_) {
        // The first row in table order wins, not the longest name found in the text.
        if (text.find(name) != std::string_view::npos) return code;
    }
    return {};
}

std::string RegionTable::AreaCodeContaining(std::string_view name) const {
    // Without this guard, find of an empty name would match at position 0 of every place and
    // return the first row's code.
    if (name.empty()) return {};
    for (const auto& [place, code] : areaCodes_) {
        if (place.find(name) != std::string::npos) return code;
    }
    return {};
}

}  // namespace velkor
