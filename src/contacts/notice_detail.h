#pragma once
// What the detail window "查看信息" shows of one notice and which of its actions are live,
// for the member looking at it.

#include <string>
#include <string_view>

#include "model/info_record.h"
#include "model/server_session.h"

namespace velkor {

enum class DetailTone { Blue, Red, Grey };

struct NoticeDetail {
    std::string content;  // "%s:%s" of the row type name and the text
    std::string contact;  // "%s %s" of the two contact lines, or the guest's restriction
    std::string city;
    std::string time;
    bool deskNotice = false;  // entered by the service desk ("人工/坐席")
    std::string status;
    DetailTone statusTone = DetailTone::Grey;
    std::string verified;
    DetailTone verifiedTone = DetailTone::Grey;
    int stars = 0;     // member notices: 3 when the class is empty
    bool own = false;  // "成交" and "删除" shown
    bool dealEnabled = false;
    bool deleteEnabled = false;
    bool collectEnabled = false;
    bool friendEnabled = false;
    bool chatEnabled = false;
    bool qqEnabled = false;
    bool netPhoneEnabled = false;
};

// rowTypeName: the row's type as the board shows it ("货源", "散货", "回程").
NoticeDetail DescribeNotice(const InfoRecord& notice, std::string_view rowTypeName,
                            const ServerSession& viewer);

// The board row's verification icon, clicked by a member.
std::string_view VerificationNotice(std::string_view memGo);

inline constexpr std::string_view kGuestContact = "对不起,您暂时没有权限查看联系方式";

}  // namespace velkor
