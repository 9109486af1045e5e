#include "region_data.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace velkor::server {
namespace {

bool ReadFile(const std::string& path, std::string& text, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream out;
    out << in.rdbuf();
    text = out.str();
    return true;
}

const std::vector<std::string> kNone;

}  // namespace

bool RegionData::Load(const std::string& dir, std::string& error) {
    std::string provinces, pairs, codes;
    if (!ReadFile(dir + "/provinces.tsv", provinces, error) ||
        !ReadFile(dir + "/region_pairs.tsv", pairs, error) ||
        !ReadFile(dir + "/area_codes.tsv", codes, error)) {
        return false;
    }
    std::string reason;
    table_ = RegionTable::Parse(provinces, pairs, codes, &reason);
    if (!table_) {
        error = dir + ": " + reason;
        return false;
    }
    counties_.clear();
    for (const auto& [parent, child] : table_->Pairs()) {
        if (table_->IsProvince(parent)) continue;
        // A county group opens with the prefecture's own full name; that row is no county.
        auto& list = counties_[parent];
        if (list.empty() && child.size() > parent.size() && child.rfind(parent, 0) == 0) {
            continue;
        }
        list.push_back(child);
    }
    // Every name of the tables, for matching places in a notice's text.
    std::vector<std::string> names = table_->Provinces();
    for (const auto& [parent, child] : table_->Pairs()) {
        names.push_back(parent);
        names.push_back(child);
    }
    for (const auto& [name, code] : table_->AreaCodes()) names.push_back(name);
    places_ = PlaceMatcher(std::move(names));
    return true;
}

const std::vector<std::string>& RegionData::Provinces() const {
    return table_ ? table_->Provinces() : kNone;
}

bool RegionData::IsProvince(std::string_view name) const {
    return table_ && table_->IsProvince(name);
}

const std::vector<std::string>& RegionData::PrefecturesOf(std::string_view province) const {
    return IsProvince(province) ? table_->ChildrenOf(province) : kNone;
}

const std::vector<std::string>& RegionData::CountiesOf(std::string_view prefecture) const {
    auto it = counties_.find(prefecture);
    return it == counties_.end() ? kNone : it->second;
}

std::string RegionData::ProvinceOf(std::string_view prefecture) const {
    for (const auto& p : Provinces()) {
        const auto& list = PrefecturesOf(p);
        if (std::find(list.begin(), list.end(), prefecture) != list.end()) return p;
    }
    return {};
}

std::string RegionData::AreaCode(std::string_view place) const {
    if (!table_) return {};
    std::string code = table_->AreaCodeFor(place);
    if (!code.empty() || place.empty()) return code;
    // Short names ("上海") lack the suffix the table carries ("上海市").
    for (const auto& [name, rowCode] : table_->AreaCodes()) {
        if (name.rfind(place, 0) == 0) return rowCode;
    }
    return {};
}

}  // namespace velkor::server
