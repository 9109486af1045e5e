#pragma once
// The texts of friends, chat and the notice detail, and the outside addresses they open.

#include <string>
#include <string_view>

namespace velkor::contact_text {

inline constexpr std::string_view kNoQq =
    "对不起！该用户没有开通“QQ”，\n\n您无法跟他进行“QQ在线交谈”。";
inline constexpr std::string_view kNoNetPhone =
    "对不起！该用户没有开通“免费网络电话”，\n\n您无法跟他进行“网络通话”。";
inline constexpr std::string_view kNetPhoneMissing =
    "您还没有安装网络电话\n\n点击\"确定\"下载安装网络电话!\n\n如果您不会下载,"
    "请及时联系我们客服人员取得帮助!";
inline constexpr std::string_view kChatSelf = "不能和自己聊天!";
inline constexpr std::string_view kGuestProfile = "对不起，您暂时没有权限查看会员资料.";

// The portal's name in QQ addresses, and where the net-phone program is downloaded.
inline constexpr std::string_view kSiteName = "velkor.cn";
inline constexpr std::string_view kNetPhoneDownload = "http://www.velkor.cn/netphone/";

// "tencent://message/?uin=<qq>&Site=<site>&Menu=yes"; an empty site is the portal's.
std::string QqMessageAddress(std::string_view qq, std::string_view site = {});

}  // namespace velkor::contact_text
