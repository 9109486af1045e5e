/*
 * Turns what the member chose in the search forms into a SearchQuery or a refusal message, without
 * touching any widget. QuickSearchTerm picks the quick bar's term. The search-one helpers build
 * the dialog title and collect distinct texts in a ChosenList, whose comma-joined KeyWords feed
 * SearchOneQuery. The three search-two group functions map a GroupInput to a GroupOutcome: either
 * a query, or a message with a field to focus, plus whether the keyword should be remembered. The
 * dialogs only act on those fields. The placeholder texts from search_text are compared here, so a
 * box still showing its first entry counts as nothing chosen.
 */
#include "search/search_forms.h"

#include <algorithm>

#include "board/board_feed.h"

namespace velkor {

using namespace search_text;

std::optional<std::string> QuickSearchTerm(std::string_view keyword, std::string_view cityText,
                                           std::string_view provinceText) {
    // The order gives the keyword priority: keyword "x" with a chosen city "y" returns "x". An
    // empty keyword falls through to the city, then to the province.
    if (!keyword.empty()) return std::string(keyword);
    // A box still showing its placeholder counts as empty, so "选择市" is never returned as a term.
    if (!cityText.empty() && cityText != kChooseCity) return std::string(cityText);
    if (!provinceText.empty() && provinceText != kChooseProvince) return std::string(provinceText);
    return std::nullopt;
}

std::string SearchOneTitle(std::string_view place) {
    // Plain concatenation of the dialog title, a full-width bracketed place and the fixed wording.
    return std::string(kDialogTitle) + "：从［" + std::string(place) + "］出发";
}

std::string StartCityTitlePlace(std::string_view startCityText, const BoardPlace& board) {
    // Any city other than the placeholder wins outright; only the placeholder falls back to what
    // the board shows.
    if (startCityText != kStartCity) return std::string(startCityText);
    const std::string code = RegionCodeText(board.regions);
    // A comma in the code text is taken as more than one region, and then the own city is shown
    // instead.
    return code.find(',') == std::string::npos ? code : board.ownCity;
}

std::string ProvinceKeyword(std::string_view province) {
    // The cut is a position in the same encoding as the literal, so substr keeps everything before
    // the first "省". A province without it is returned whole.
    const std::size_t cut = province.find("省");
    return std::string(cut == std::string_view::npos ? province : province.substr(0, cut));
}

bool ChosenList::Add(std::string_view text) {
    // Duplicates are refused, so entries stay distinct. The dialog relies on false to skip adding
    // a matching row.
    if (Contains(text)) return false;
    entries_.emplace_back(text);
    return true;
}

bool ChosenList::Contains(std::string_view text) const {
    return std::find(entries_.begin(), entries_.end(), text) != entries_.end();
}

void ChosenList::RemoveAt(std::size_t index) {
    // An index at or past the end does nothing.
    if (index < entries_.size()) entries_.erase(entries_.begin() + static_cast<long>(index));
}

std::string ChosenList::KeyWords() const {
    std::string joined;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // The separator goes only between entries: ["a","b"] gives "a,b", one entry gives itself,
        // and an empty list gives "".
        if (i > 0) joined += ',';
        joined += entries_[i];
    }
    return joined;
}

SearchQuery SearchOneQuery(const ChosenList& chosen, std::string_view startCityText,
                           std::string_view homePlace, int typeIndex) {
    SearchQuery query;
    query.KeyWords = chosen.KeyWords();
    // The start-city placeholder means no start was chosen, so the home place becomes Code.
    query.Code = std::string(startCityText != kStartCity ? startCityText : homePlace);
    // An index of -1 (no selection) or 4 and above is not a box entry and falls back to kAllTypes.
    // Index 2 maps to inType 1, which becomes "1".
    const bool known = typeIndex >= 0 && typeIndex < static_cast<int>(kSearchOneTypes.size());
    query.inType = InTypeText(known ? kSearchOneTypes[typeIndex].inType : kAllTypes);
    return query;
}

std::string GroupOneCaption(std::string_view home) {
    return "搜索从［" + std::string(home) + "］出发到其它城市的信息";
}

std::string GroupOneLabel(std::string_view home) { return std::string(home) + "　→"; }

std::string GroupTwoCaption(std::string_view home) {
    return "搜索从其它城市到达［" + std::string(home) + "］的信息";
}

std::string GroupTwoLabel(std::string_view home) { return "→ " + std::string(home); }

namespace {

std::string JoinTwo(std::string_view first, std::string_view second) {
    // Empties are skipped so no stray comma appears: ("", "k") gives "k", ("c", "") gives "c", and
    // ("c", "k") gives "c,k".
    if (first.empty()) return std::string(second);
    if (second.empty()) return std::string(first);
    return std::string(first) + "," + std::string(second);
}

// The query stays empty and rememberKeyword stays false, so a refused group saves nothing.
GroupOutcome Refused(std::string_view message, GroupField focus) {
    GroupOutcome out;
    out.message = message;
    out.focus = focus;
    return out;
}

}  // namespace

GroupOutcome SearchFromHome(const GroupInput& in, std::string_view home, std::string_view inType) {
    GroupOutcome out;
    // Group one never refuses, so a typed keyword is always remembered.
    out.rememberKeyword = !in.keyword.empty();
    // With "全国" the city is empty and only the keyword remains. With both empty, KeyWords is ""
    // and the search is anchored to home alone.
    out.query = SearchQuery{std::string(home), JoinTwo(in.city, in.keyword), std::string(inType)};
    return out;
}

GroupOutcome SearchToHome(const GroupInput& in, std::string_view home, std::string_view inType) {
    // The chosen city becomes Code, so it is required. Returning here, before rememberKeyword is
    // set, keeps a refused search from saving its keyword.
    if (in.city.empty()) return Refused(kChooseStartCity, GroupField::City);
    GroupOutcome out;
    out.rememberKeyword = !in.keyword.empty();
    out.query = SearchQuery{in.city, JoinTwo(home, in.keyword), std::string(inType)};
    return out;
}

GroupOutcome SearchElsewhere(const GroupInput& in, std::string_view inType) {
    const bool wholeCountry = in.province == search_text::kWholeCountry;
    // For the whole country with no city, Code becomes the literal "全国" text rather than staying
    // empty.
    std::string city =
        in.city.empty() && wholeCountry ? std::string(search_text::kWholeCountry) : in.city;
    GroupOutcome out;
    out.rememberKeyword = !in.keyword.empty();
    // Searching the whole country needs a keyword. Within a province, an empty keyword still
    // searches the chosen city alone.
    if (in.keyword.empty() && wholeCountry) {
        out.message = kEnterKeyword;
        out.focus = GroupField::Keyword;
        return out;
    }
    out.query = SearchQuery{std::move(city), in.keyword, std::string(inType)};
    return out;
}

}  // namespace velkor
