#include "model/categories.h"

#include <array>

namespace velkor {
namespace {

constexpr BoardMode kDeparture = BoardMode::ByRegion;  // 出发: the selection is sent as Code
constexpr BoardMode kArrival = BoardMode::ByKeywords;  // 到达: the same selection as keywords

// Note the one difference between the two menus: "到达信息" from the View menu asks for all
// types, the pop-up's item of the same name for return trips only.
constexpr std::array<CategoryCommand, 16> kCommands = {{
    {CategoryMenu::View, "全部信息", "出发信息", 0, kAllTypes, kDeparture},
    {CategoryMenu::View, ">>拖车信息", "拼箱信息", 1, 0, kDeparture},
    {CategoryMenu::View, ">>散货信息", "散货信息", 2, 1, kDeparture},
    {CategoryMenu::View, ">>回程信息", "到达信息", 3, 2, kArrival},
    {CategoryMenu::View, "到达信息", "到达信息", 3, kAllTypes, kArrival},
    {CategoryMenu::View, "<<到达拖车", "到达拼箱", 4, 0, kArrival},
    {CategoryMenu::View, "<<到达散货", "到达散货", 5, 1, kArrival},
    {CategoryMenu::CategoryPopup, "出发信息", "出发信息", 0, kAllTypes, kDeparture},
    {CategoryMenu::CategoryPopup, ">>拼箱信息", "拼箱信息", 1, 0, kDeparture},
    {CategoryMenu::CategoryPopup, ">>散货信息", "散货信息", 2, 1, kDeparture},
    {CategoryMenu::CategoryPopup, "到达信息", "到达信息", 3, 2, kArrival},
    {CategoryMenu::CategoryPopup, "<<到达拼箱", "到达拼箱", 4, 0, kArrival},
    {CategoryMenu::CategoryPopup, "<<到达散货", "到达散货", 5, 1, kArrival},
    {CategoryMenu::Button, "全部信息", "出发信息", 0, kAllTypes, kDeparture},
    {CategoryMenu::Button, "拖车信息", "拼箱信息", 1, 0, kDeparture},
    {CategoryMenu::Button, "散货信息", "散货信息", 2, 1, kDeparture},
}};

constexpr std::array<std::string_view, 6> kPopupItems = {
    "出发信息", ">>拼箱信息", ">>散货信息", "到达信息", "<<到达拼箱", "<<到达散货",
};

}  // namespace

std::span<const CategoryCommand> CategoryCommands() { return kCommands; }

const CategoryCommand* FindCategoryCommand(CategoryMenu menu, std::string_view command) {
    for (const CategoryCommand& c : kCommands) {
        if (c.menu == menu && c.command == command) return &c;
    }
    return nullptr;
}

std::span<const std::string_view> CategoryPopupItems() { return kPopupItems; }

std::string MyInfoMsgFlag(std::int64_t userId) { return std::to_string(userId); }

std::string CollectedMsgFlag(std::int64_t userId) { return MakeMarkToken(userId); }

}  // namespace velkor
