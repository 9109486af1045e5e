#pragma once
// The board's categories as data: what each category command of the View menu, the category
// pop-up menu and the buttons above the board sets. The menus themselves live with the views;
// they look their command up here and hand the result to the feed.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "model/info_record.h"

namespace velkor {

enum class CategoryMenu { View, CategoryPopup, Button };

struct CategoryCommand {
    CategoryMenu menu;
    std::string_view command;  // the menu item or button text
    std::string_view caption;  // the category button's new caption
    int checkItem;             // 0-based item of the category pop-up menu to check
    int inType;
    BoardMode mode;
};

// Every category command in menu order: View menu, category pop-up menu, buttons.
std::span<const CategoryCommand> CategoryCommands();
// The command of that menu with that text; nullptr when there is none.
const CategoryCommand* FindCategoryCommand(CategoryMenu menu, std::string_view command);

// The category pop-up menu's items in order.
std::span<const std::string_view> CategoryPopupItems();
// The category button's caption before any category was chosen.
inline constexpr std::string_view kCategoryButtonInitialCaption = "搜索分类";

// Long-term pop-up menu: the first two items only change the caption of the "全部信息"
// button and the check mark; the third does nothing.
inline constexpr std::string_view kLongTermDeparture = "长期出发信息";
inline constexpr std::string_view kLongTermArrival = "长期到达信息";
inline constexpr std::string_view kTenderInfo = "货运招标信息";

// Personal views: the Msg_Flag sent for "我的信息" (own user id in decimal) and for
// "收藏的信息" (the token of the own user id, the key of the member's collection).
inline constexpr std::string_view kMyInfoView = "我的信息";
inline constexpr std::string_view kCollectedView = "收藏的信息";
inline constexpr std::string_view kRecentlyViewedView = "最近查看";
std::string MyInfoMsgFlag(std::int64_t userId);
std::string CollectedMsgFlag(std::int64_t userId);

}  // namespace velkor
