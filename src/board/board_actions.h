#pragma once
// What a right click or a double click on the board does: which context menu opens, which
// action a double-clicked column asks for, and the hooks through which other subsystems
// (publishing, search, contacts, tools) take over the entries that are theirs. The views
// call a hook; the composition root fills it. An empty hook leaves its entry doing nothing.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/display_flags.h"
#include "model/info_record.h"

namespace velkor {

// The notice last right-clicked or double-clicked: the fields read back from its board row
// (Msg_Type holds the row name, "货源", "散货" or "回程") and the row it was in.
struct CurrentNotice {
    std::int64_t row = -1;
    InfoRecord record;
};

enum class BoardCommand {
    View,              // 查看信息: the detail window
    Collect,           // 收藏信息
    CancelCollect,     // 取消收藏
    SetDealt,          // 设为成交
    Delete,            // 删除信息
    AddFriend,         // 加为好友
    Chat,              // 网内聊天
    QQChat,            // ＱＱ聊天
    NetPhone,          // 网络电话
    PublisherProfile,  // 发布者资料
    OwnProfile,        // 我的资料
    ShortMessage,      // 发送短信
};

struct BoardMenuItem {
    std::string_view text;
    BoardCommand command;
};

// The three context menus, chosen by the region list's code text.
enum class BoardMenuKind { MyInfo, Collected, Board };
BoardMenuKind MenuKindFor(std::string_view regionCodeText);
std::span<const BoardMenuItem> MenuItems(BoardMenuKind kind);

// A row opens a menu or its detail only when it holds a live notice: not a placeholder that
// paging has not filled (empty display text) and not a deleted notice.
bool IsLiveNoticeText(std::string_view displayText);

enum class DoubleClickAction { None, Detail, Chat, ShowVerification, NetPhoneCall };
// By column: 7 and 8 the detail; 10, 11, 12 only while the board runs for a member.
DoubleClickAction DoubleClickActionFor(int column, bool boardRunning, bool guest);
// The notice box text of the verification icon.
std::string_view VerificationText(std::string_view msgMemGo);

// The contact toggle ("显示/隐藏联系信息" and the contact button).
enum class ContactToggle {
    Ignored,  // guest: contacts stay hidden, nothing changes
    Locked,   // "pwdZorvan" lock: contacts hidden, the button disabled
    Shown,
    Hidden,
};
ContactToggle ToggleContactDisplay(bool guest, bool locked, DisplayFlags& flags);
// "加密" while contacts are shown, "解密" while hidden.
std::string_view ContactButtonCaption(bool contactHidden);

// The entries other subsystems wire. Each is called on the UI thread with the current
// notice; the views have already added it to the recently viewed list.
struct BoardActionHooks {
    using NoticeHook = std::function<void(const CurrentNotice&)>;
    NoticeHook view;              // 查看信息, double click on the text: detail window
    NoticeHook collect;           // 收藏信息
    NoticeHook cancelCollect;     // 取消收藏
    NoticeHook setDealt;          // 设为成交
    NoticeHook deleteNotice;      // 删除信息
    NoticeHook addFriend;         // 加为好友
    NoticeHook chat;              // 网内聊天, double click on the publisher icon
    NoticeHook qqChat;            // ＱＱ聊天
    NoticeHook netPhone;          // 网络电话, double click on the net-phone icon
    NoticeHook publisherProfile;  // 发布者资料
    NoticeHook ownProfile;        // 我的资料
    NoticeHook shortMessage;      // 发送短信

    // The "搜索" and "发布" buttons and the Publish menu's "发布信息".
    std::function<void()> openSearch;
    std::function<void()> openPublish;

    // The contact toggle changed the board's display (contacts now hidden or shown): the
    // search results window re-composes its rows the same way.
    std::function<void(bool contactHidden)> contactDisplayChanged;

    // The friends list: the user id of the friend with that name (column 1 and 4 of the
    // friends table), nothing when no friend has it.
    std::function<std::optional<std::int64_t>(std::string_view name)> friendIdByName;
    // The friends' names for the tree node "好友列表", in list order.
    std::function<std::vector<std::string>()> friendNames;
    // Right click on a friend's name in the tree, at that screen position.
    std::function<void(const std::string& name, int globalX, int globalY)> friendMenu;
};

// The hook of a context-menu command (may be empty).
const BoardActionHooks::NoticeHook& HookFor(const BoardActionHooks& hooks, BoardCommand command);

}  // namespace velkor
