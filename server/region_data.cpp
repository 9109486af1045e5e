#include "region_data.h"

#include <algorithm>
#include <fstream>

namespace velkor::server {
namespace {

bool ReadRows(const std::string& path, size_t columns, std::vector<std::vector<std::string>>& rows,
              std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::vector<std::string> row;
        size_t start = 0;
        for (;;) {
            size_t tab = line.find('\t', start);
            row.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        if (row.size() != columns) {
            error = path + ": expected " + std::to_string(columns) + " columns: " + line;
            return false;
        }
        rows.push_back(std::move(row));
    }
    if (rows.empty()) {
        error = path + " is empty";
        return false;
    }
    return true;
}

const std::vector<std::string> kNone;

}  // namespace

bool RegionData::Load(const std::string& dir, std::string& error) {
    std::vector<std::vector<std::string>> provinces, pairs, codes;
    if (!ReadRows(dir + "/provinces.tsv", 1, provinces, error) ||
        !ReadRows(dir + "/region_pairs.tsv", 2, pairs, error) ||
        !ReadRows(dir + "/area_codes.tsv", 2, codes, error)) {
        return false;
    }
    provinces_.clear();
    children_.clear();
    areaCodes_.clear();
    for (auto& row : provinces) provinces_.push_back(row[0]);
    for (auto& row : pairs) {
        const std::string& parent = row[0];
        const std::string& child = row[1];
        // A county group opens with the prefecture's own full name; that row is no county.
        if (!IsProvince(parent) && child.rfind(parent, 0) == 0 && child.size() > parent.size() &&
            children_[parent].empty()) {
            continue;
        }
        children_[parent].push_back(child);
    }
    for (auto& row : codes) areaCodes_.emplace_back(row[0], row[1]);

    std::vector<std::string> names = provinces_;
    for (const auto& row : pairs) names.insert(names.end(), row.begin(), row.end());
    for (const auto& [name, code] : areaCodes_) names.push_back(name);
    places_ = PlaceMatcher(std::move(names));
    return true;
}

bool RegionData::IsProvince(std::string_view name) const {
    return std::find(provinces_.begin(), provinces_.end(), name) != provinces_.end();
}

const std::vector<std::string>& RegionData::PrefecturesOf(std::string_view province) const {
    if (!IsProvince(province)) return kNone;
    auto it = children_.find(province);
    return it == children_.end() ? kNone : it->second;
}

const std::vector<std::string>& RegionData::CountiesOf(std::string_view prefecture) const {
    if (IsProvince(prefecture)) return kNone;
    auto it = children_.find(prefecture);
    return it == children_.end() ? kNone : it->second;
}

std::string RegionData::ProvinceOf(std::string_view prefecture) const {
    for (const auto& p : provinces_) {
        const auto& list = PrefecturesOf(p);
        if (std::find(list.begin(), list.end(), prefecture) != list.end()) return p;
    }
    return {};
}

std::string RegionData::AreaCode(std::string_view place) const {
    for (const auto& [name, code] : areaCodes_) {
        if (place.find(name) != std::string_view::npos) return code;
    }
    // Short names ("上海") lack the suffix the table carries ("上海市").
    for (const auto& [name, code] : areaCodes_) {
        if (!place.empty() && name.rfind(place, 0) == 0) return code;
    }
    return {};
}

}  // namespace velkor::server
