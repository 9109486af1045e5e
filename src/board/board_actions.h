#pragma once
// What a right click or a double click on the board does: which context menu opens and which
// action a double-clicked column asks for. The entries that belong to other subsystems
// (publishing, search, contacts, tools) are announced by the views as a command on the
// current notice; the composition root hands each to its subsystem.

#include <cstdint>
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

// The member's friends as the navigation tree needs them; the contacts own the list.
class FriendDirectory {
  public:
    virtual ~FriendDirectory() = default;
    // The friends' names for the tree node "好友列表", in list order.
    virtual std::vector<std::string> FriendNames() const = 0;
    // The user id of the friend with that name, nothing when no friend has it.
    virtual std::optional<std::int64_t> FriendIdByName(std::string_view name) const = 0;
};

}  // namespace velkor
