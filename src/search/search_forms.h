#pragma once
// The rules of the three ways of searching: the quick-search bar, search one (many places and
// keywords gathered into one list) and search two (three ready-made searches around the
// member's home place). Each turns what the member chose into a SearchQuery or into the
// message that keeps the form open; the screens only show and collect.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/search_query.h"

namespace velkor {

namespace search_text {
// Quick-search bar.
inline constexpr std::string_view kChooseProvince = "选择省";
inline constexpr std::string_view kChooseCity = "选择市";
inline constexpr std::string_view kQuickSearchButton = "快查";
inline constexpr std::string_view kQuickSearchEmpty = "请选择或填写关键字后查询!";
// Both forms of the dialog.
inline constexpr std::string_view kDialogTitle = "搜索即时信息";
inline constexpr std::string_view kSearchButton = "搜索";
inline constexpr std::string_view kToSearchTwoTip = "点击进入\r\n\"搜索二\"页面";
inline constexpr std::string_view kToSearchOneTip = "点击进入\r\n\"搜索一\"页面";
// Search one. The blanks around the messages are part of them.
inline constexpr std::string_view kChosenHeading = "关键字";
inline constexpr std::string_view kAdd = "添加";
inline constexpr std::string_view kAllCities = "全部市";
inline constexpr std::string_view kAllCounties = "全部县";
inline constexpr std::string_view kExtraKeyword = "附加关键字";
inline constexpr std::string_view kRemove = "删除";
inline constexpr std::string_view kEmptyList = "清空";
inline constexpr std::string_view kStartProvince = "起点省份";
inline constexpr std::string_view kStartCity = "起点城市";
inline constexpr std::string_view kNoPick = "      请选择您要添加的城市     ";
inline constexpr std::string_view kNoCities = "      请选择一个省/直辖市     ";
inline constexpr std::string_view kNoCounties = "      请选择一个地级市     ";
inline constexpr std::string_view kNoExtraKeyword = "      请填写您要添加的附加关键字     ";
// Search two.
inline constexpr std::string_view kHint =
    "提示：如果输入多个关键字,请用逗号分隔,例如:北京,上海,广东";
inline constexpr std::string_view kWholeCountry = "全国";
inline constexpr std::string_view kGroupThreeCaption = "高级搜索：在其它城市中搜索关键字";
inline constexpr std::string_view kChooseStartCity = "请选择起点城市";
inline constexpr std::string_view kEnterKeyword = "请填写您要搜索的关键字";
}  // namespace search_text

// ---- quick search

// The term of a quick search: the keyword when typed, else the chosen city, else the chosen
// province; nullopt when none is chosen (the bar shows kQuickSearchEmpty).
std::optional<std::string> QuickSearchTerm(std::string_view keyword, std::string_view cityText,
                                           std::string_view provinceText);

// ---- search one

// "搜索即时信息：从［%s］出发".
std::string SearchOneTitle(std::string_view place);
// The title's place after the start city box changed: the chosen city, or back at
// "起点城市" the region list's code text when it names one region, else the own city.
std::string StartCityTitlePlace(std::string_view startCityText, const BoardPlace& board);

// A province as a chosen-list entry: its name cut before the first "省" (山东省 -> 山东).
std::string ProvinceKeyword(std::string_view province);

// The chosen list ("关键字"): distinct texts in the order they were added.
class ChosenList {
  public:
    // Appends the text unless it is already there; true when it was added.
    bool Add(std::string_view text);
    bool Contains(std::string_view text) const;
    void RemoveAt(std::size_t index);
    void Clear() { entries_.clear(); }
    const std::vector<std::string>& Entries() const { return entries_; }
    // The entries joined with "," in list order.
    std::string KeyWords() const;

  private:
    std::vector<std::string> entries_;
};

// The type box of search one, in box order.
struct SearchTypeChoice {
    std::string_view name;
    int inType;
};
inline constexpr std::array<SearchTypeChoice, 4> kSearchOneTypes = {{
    {"全部信息", kAllTypes},
    {"拖车信息", 0},
    {"散货信息", 1},
    {"回程信息", 2},
}};

// On "搜索": KeyWords from the chosen list (empty allowed), Code from the start city box
// unless it shows "起点城市", else the home place.
SearchQuery SearchOneQuery(const ChosenList& chosen, std::string_view startCityText,
                           std::string_view homePlace, int typeIndex);

// ---- search two

std::string GroupOneCaption(std::string_view home);  // 搜索从［%s］出发到其它城市的信息
std::string GroupOneLabel(std::string_view home);    // %s　→
std::string GroupTwoCaption(std::string_view home);  // 搜索从其它城市到达［%s］的信息
std::string GroupTwoLabel(std::string_view home);    // → %s

struct GroupInput {
    std::string province;  // "全国" or a province
    std::string city;      // empty when the province is "全国"
    std::string keyword;
};

enum class GroupField { None, City, Keyword };

// A group's "搜索": the query, or the message and the box to focus. rememberKeyword: the
// keyword goes into the keyword history (also when the search then starts).
struct GroupOutcome {
    std::optional<SearchQuery> query;
    std::string_view message;
    GroupField focus = GroupField::None;
    bool rememberKeyword = false;
};

// Group 1, from home to elsewhere: Code = home, KeyWords = city and keyword as given.
GroupOutcome SearchFromHome(const GroupInput& in, std::string_view home, std::string_view inType);
// Group 2, from elsewhere to home: Code = the chosen city, KeyWords = home and the keyword.
GroupOutcome SearchToHome(const GroupInput& in, std::string_view home, std::string_view inType);
// Group 3, a keyword in another place: Code = the city ("全国" for the whole country).
GroupOutcome SearchElsewhere(const GroupInput& in, std::string_view inType);

}  // namespace velkor
