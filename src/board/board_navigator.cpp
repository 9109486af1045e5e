/*
 * Holds what the board currently shows: the region list, the category caption and check, and the
 * long-term caption and check. It turns each selection into one feed call. ApplyRegionList maps
 * the list's code text to a board mode (a personal view, a friend as publisher, or regions) and
 * keeps the new list only once the feed accepts the reload. Category choices likewise change their
 * caption and check only when the feed accepts them.
 */
#include "board/board_navigator.h"

#include <utility>

namespace velkor {

BoardNavigator::BoardNavigator(Deps deps)
    : feed_(deps.feed),
      userId_(std::move(deps.userId)),
      friendIdByName_(std::move(deps.friendIdByName)) {}

// The free function is qualified with velkor:: because this member of the same name would
// otherwise hide it.
std::string BoardNavigator::RegionCodeText() const { return velkor::RegionCodeText(regionList_); }

void BoardNavigator::SetRegionListAtLogin(std::vector<std::string> entries) {
    regionList_ = std::move(entries);
    feed_.SetRegionList(regionList_);
}

BoardNavigator::Outcome BoardNavigator::ApplyRegionList(std::vector<std::string> entries) {
    // A stopped feed drops every change, including the empty-board case below.
    if (!feed_.Running()) return Outcome::Dropped;
    const std::string code = velkor::RegionCodeText(entries);
    // An empty or whole-country code is stored at once and empties the board without any reload.
    if (code.empty() || code == kWholeCountry) {
        regionList_ = std::move(entries);
        feed_.SetRegionList(regionList_);
        feed_.EmptyBoard();
        return Outcome::Emptied;
    }
    // Without a userId callback, 0 goes to the flag helpers.
    const std::int64_t userId = userId_ ? userId_() : 0;
    ListSelection sel = feed_.Selection();  // inType stays as it is
    sel.mode = BoardMode::ByRegion;
    if (code == kMyInfoView) {
        sel.msgFlagParam = MyInfoMsgFlag(userId);
        sel.mode = BoardMode::ByPublisher;
    } else if (code == kCollectedView) {
        sel.msgFlagParam = CollectedMsgFlag(userId);
        sel.mode = BoardMode::Collected;
    } else if (code == kRecentlyViewedView) {
        sel.mode = BoardMode::RecentlyViewed;
    } else if (auto friendId = friendIdByName_ ? friendIdByName_(code) : std::nullopt) {
        sel.msgFlagParam = std::to_string(*friendId);
        sel.mode = BoardMode::ByPublisher;
    }
    // This is a copy, because entries must remain intact to become regionList_ if the reload is
    // accepted.
    sel.regions = entries;
    // A dropped reload leaves regionList_ as it was.
    if (!feed_.Reload(std::move(sel))) return Outcome::Dropped;
    regionList_ = std::move(entries);
    return Outcome::Reloading;
}

bool BoardNavigator::ApplyCategory(CategoryMenu menu, std::string_view command) {
    const CategoryCommand* found = FindCategoryCommand(menu, command);
    // The caption and check change only after the feed accepts the command.
    if (found == nullptr || !feed_.ApplyCategory(*found)) return false;
    categoryCaption_ = std::string(found->caption);
    categoryCheck_ = found->checkItem;
    return true;
}

bool BoardNavigator::ChooseLongTerm(std::string_view item) {
    if (!feed_.Running()) return false;
    if (item == kLongTermDeparture) {
        longTermCheck_ = 0;
    } else if (item == kLongTermArrival) {
        longTermCheck_ = 1;
    } else {
        return false;  // 货运招标信息 does nothing
    }
    allInfoCaption_ = std::string(item);
    return true;
}

bool BoardNavigator::ShowMyInfo() { return feed_.ShowMyInfo(); }

bool BoardNavigator::ShowCollected() { return feed_.ShowCollected(); }

bool BoardNavigator::ShowCollectedList() {
    // Only Reloading counts as success; Emptied or Dropped give false.
    return ApplyRegionList({std::string(kCollectedView)}) == Outcome::Reloading;
}

}  // namespace velkor
