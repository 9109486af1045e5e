/*
 * Decides, without touching any widget, what board clicks do. MenuKindFor maps the region list's
 * code text to one of three fixed menus, and MenuItems hands that menu out. DoubleClickActionFor
 * maps a column to an action, gated by whether the board runs and whether the user is a guest. The
 * file also holds the verification notice text and the contact toggle, which writes DisplayFlags.
 */
#include "board/board_actions.h"

#include <array>

#include "board/row_text.h"
#include "model/board_row.h"
#include "model/categories.h"

namespace velkor {
namespace {

using C = BoardCommand;

// Array order is the order the menu shows; the own-notices menu offers no collect or contact
// entries.
constexpr std::array<BoardMenuItem, 5> kMyInfoMenu = {{
    {"查看信息", C::View},
    {"设为成交", C::SetDealt},
    {"删除信息", C::Delete},
    {"我的资料", C::OwnProfile},
    {"发送短信", C::ShortMessage},
}};

// The collected view offers cancel where the board offers collect; otherwise the entries match
// kBoardMenu.
constexpr std::array<BoardMenuItem, 8> kCollectedMenu = {{
    {"查看信息", C::View},
    {"取消收藏", C::CancelCollect},
    {"加为好友", C::AddFriend},
    {"网内聊天", C::Chat},
    {"ＱＱ聊天", C::QQChat},
    {"网络电话", C::NetPhone},
    {"发布者资料", C::PublisherProfile},
    {"发送短信", C::ShortMessage},
}};

constexpr std::array<BoardMenuItem, 8> kBoardMenu = {{
    {"查看信息", C::View},
    {"收藏信息", C::Collect},
    {"加为好友", C::AddFriend},
    {"网内聊天", C::Chat},
    {"ＱＱ聊天", C::QQChat},
    {"网络电话", C::NetPhone},
    {"发布者资料", C::PublisherProfile},
    {"发送短信", C::ShortMessage},
}};

}  // namespace

// Any other text, empty included, selects the ordinary board menu.
BoardMenuKind MenuKindFor(std::string_view regionCodeText) {
    if (regionCodeText == kMyInfoView) return BoardMenuKind::MyInfo;
    if (regionCodeText == kCollectedView) return BoardMenuKind::Collected;
    return BoardMenuKind::Board;
}

// The span views static constexpr arrays, so it stays valid for the whole run; an out-of-range
// kind also falls through to the board menu.
std::span<const BoardMenuItem> MenuItems(BoardMenuKind kind) {
    switch (kind) {
        case BoardMenuKind::MyInfo:
            return kMyInfoMenu;
        case BoardMenuKind::Collected:
            return kCollectedMenu;
        case BoardMenuKind::Board:
            break;
    }
    return kBoardMenu;
}

// An unfilled placeholder row has empty text; a deleted one shows kDeletedRowText.
bool IsLiveNoticeText(std::string_view displayText) {
    return !displayText.empty() && displayText != kDeletedRowText;
}

// The detail columns answer even for guests and when the board is stopped; the other columns need
// a running board and a member.
DoubleClickAction DoubleClickActionFor(int column, bool boardRunning, bool guest) {
    if (column == kColTypeIcon || column == kColDisplay) return DoubleClickAction::Detail;
    if (!boardRunning || guest) return DoubleClickAction::None;
    switch (column) {
        case kColPublisherIcon:
            return DoubleClickAction::Chat;
        case kColVerifiedIcon:
            return DoubleClickAction::ShowVerification;
        case kColNetPhoneIcon:
            return DoubleClickAction::NetPhoneCall;
        default:
            return DoubleClickAction::None;
    }
}

// An empty value or "0" counts as unverified; any other value counts as verified.
std::string_view VerificationText(std::string_view msgMemGo) {
    return msgMemGo.empty() || msgMemGo == "0" ? "该会员身份证还未通过验证，请谨慎交易！"
                                               : "该会员身份证已通过验证！";
}

// A guest leaves the flags untouched; a lock forces them hidden whatever they were, so repeated
// clicks stay Locked.
ContactToggle ToggleContactDisplay(bool guest, bool locked, DisplayFlags& flags) {
    if (guest) return ContactToggle::Ignored;
    if (locked) {
        flags.contactHidden = true;
        return ContactToggle::Locked;
    }
    // Otherwise the state flips: shown contacts become Hidden, hidden ones Shown.
    flags.contactHidden = !flags.contactHidden;
    return flags.contactHidden ? ContactToggle::Hidden : ContactToggle::Shown;
}

std::string_view ContactButtonCaption(bool contactHidden) {
    return contactHidden ? "解密" : "加密";
}

}  // namespace velkor
