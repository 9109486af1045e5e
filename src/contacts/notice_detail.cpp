/*
 * Turns one notice record and the viewer's session into what the detail window shows: the content
 * line, the contact text, the deal and verification statuses with their tones, the credit stars,
 * and which actions are live. A notice whose Msg_Flag is exactly "0" is a desk notice: both
 * statuses read "未知！" in grey, it gets no stars, and it is never the viewer's own and never offers
 * friend or chat. A guest sees the restricted contact text, and every action is disabled.
 */
#include "contacts/notice_detail.h"

#include <algorithm>

#include "wire/c_number.h"

namespace velkor {

NoticeDetail DescribeNotice(const InfoRecord& n, std::string_view rowTypeName,
                            const ServerSession& viewer) {
    NoticeDetail d;
    const bool guest = viewer.isGuest;
    d.content = std::string(rowTypeName) + ":" + n.Msg_Content;
    d.contact = guest ? std::string(kGuestContact) : n.Msg_Tel + " " + n.Msg_Tel2;
    d.city = n.Msg_Code;
    d.time = n.PublishTime;
    // Only the exact text "0" marks a desk notice; an empty Msg_Flag counts as a member notice but
    // still gives no own, friend or chat actions.
    d.deskNotice = n.Msg_Flag == "0";

    if (n.DealtFlag == "1") {
        d.status = "已成交！";
        d.statusTone = DetailTone::Blue;
    } else if (d.deskNotice) {
        d.status = "未知！";
    } else {
        d.status = "未成交！";
        d.statusTone = DetailTone::Red;
    }
    if (n.Msg_MemGo == "1") {
        d.verified = "该会员已验证！";
        d.verifiedTone = DetailTone::Blue;
    } else if (d.deskNotice) {
        d.verified = "未知！";
    } else {
        d.verified = "该会员未验证！";
        d.verifiedTone = DetailTone::Red;
    }
    if (!d.deskNotice) {
        // The credit level: 1 to 6 stars, 3 when the notice carries none.
        const long long stars = n.Msg_Class.empty() ? 3 : CAtoll(n.Msg_Class);
        // Out-of-range levels are pulled into range: "7" shows 6 stars and "-2" shows none.
        d.stars = static_cast<int>(std::clamp(stars, 0LL, 6LL));
    }

    const bool member = viewer.loggedIn && !guest;
    // The poster id is compared as text with the viewer's decimal id, so "1234" matches member
    // 1234 but "01234" does not.
    d.own = !d.deskNotice && !n.Msg_Flag.empty() && n.Msg_Flag == std::to_string(viewer.userId);
    d.dealEnabled = d.own && member && n.DealtFlag != "1";
    d.deleteEnabled = d.own && member;
    const bool poster = !n.Msg_Flag.empty() && !d.deskNotice;
    d.collectEnabled = !guest;
    d.friendEnabled = !guest && poster;
    d.chatEnabled = !guest && poster;
    d.qqEnabled = !guest && !n.Msg_QQ.empty();
    d.netPhoneEnabled = !guest && !n.Msg_NetPhone.empty();
    return d;
}

// Any non-empty value other than "0" counts as verified here, so "2" passes, while DescribeNotice
// accepts only "1".
std::string_view VerificationNotice(std::string_view memGo) {
    return !memGo.empty() && memGo != "0" ? "该会员身份证已通过验证！"
                                          : "该会员身份证还未通过验证，请谨慎交易！";
}

}  // namespace velkor
