#pragma once
// What the navigation tree, the region list, the category menus and buttons and the personal
// views select on the board: the region list's entries, the category button's caption and
// check mark, the long-term menu's caption and check, and the recently viewed notices. Every
// change goes to the feed as one reload; a change the feed drops (a reload or page fetch is
// still running) changes nothing here either, so what the window shows always matches the
// list being loaded.
//
// UI thread only. The feed must outlive the navigator.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_feed.h"
#include "board/recently_viewed.h"
#include "model/categories.h"

namespace velkor {

inline constexpr std::string_view kAllInfoButtonCaption = "全部信息";

class BoardNavigator {
  public:
    struct Deps {
        BoardFeed& feed;
        std::function<std::int64_t()> userId;
        // A friend's user id by name; empty, or nothing found, means the name is a region.
        std::function<std::optional<std::int64_t>(std::string_view)> friendIdByName;
    };
    explicit BoardNavigator(Deps deps);

    enum class Outcome {
        Reloading,  // the feed is loading the new list
        Emptied,    // "全国信息" or nothing: the board was emptied
        Dropped,    // the feed is busy or not running; nothing changed
    };

    // The region list's entries (normally one).
    const std::vector<std::string>& RegionList() const { return regionList_; }
    std::string RegionCodeText() const;
    // The list at login, without loading (the feed's initial load does that).
    void SetRegionListAtLogin(std::vector<std::string> entries);
    // A click on a leaf of the tree: the region list becomes that one entry and is applied.
    Outcome SelectLeaf(const std::string& name) { return ApplyRegionList({name}); }
    // The region list replaced and applied: a personal view, a friend's name or regions.
    Outcome ApplyRegionList(std::vector<std::string> entries);

    // Category commands of the View menu, the category pop-up and the buttons. False when
    // there is no such command or the change was dropped.
    bool ApplyCategory(CategoryMenu menu, std::string_view command);
    std::string CategoryCaption() const { return categoryCaption_; }
    int CategoryCheck() const { return categoryCheck_; }  // -1: none yet

    // Long-term pop-up: caption of the "全部信息" button and the check (0, 1; -1 none).
    bool ChooseLongTerm(std::string_view item);
    std::string AllInfoCaption() const { return allInfoCaption_; }
    int LongTermCheck() const { return longTermCheck_; }

    // The Search menu's personal views (the region list stays as it is).
    bool ShowMyInfo();
    bool ShowCollected();
    // The collected-notices command: the region list becomes "收藏的信息" alone.
    bool ShowCollectedList();

    RecentlyViewedList& Recent() { return recent_; }
    const RecentlyViewedList& Recent() const { return recent_; }

  private:
    BoardFeed& feed_;
    std::function<std::int64_t()> userId_;
    std::function<std::optional<std::int64_t>(std::string_view)> friendIdByName_;
    std::vector<std::string> regionList_;
    std::string categoryCaption_{kCategoryButtonInitialCaption};
    int categoryCheck_ = -1;
    std::string allInfoCaption_{kAllInfoButtonCaption};
    int longTermCheck_ = -1;
    RecentlyViewedList recent_;
};

}  // namespace velkor
