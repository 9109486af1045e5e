#pragma once
// The password change "会员密码修改": its checks in their order, the request, and what the
// reply means for the session and the remembered password.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "account/field_refusal.h"
#include "net/transport.h"

namespace velkor {

namespace password_text {
inline constexpr std::string_view kOldFormat =
    "原密码不符合要求\n\n应为4-20个英文或数字,不区分大小写\n\n请重新填写!";
inline constexpr std::string_view kNewFormat =
    "新密码不符合要求\n\n应为4-20个英文或数字,不区分大小写\n\n请重新填写!";
inline constexpr std::string_view kChinese = "密码不能为汉字!";
inline constexpr std::string_view kRepeatDiffers = "两次输入密码不一致,请重新输入!";
inline constexpr std::string_view kOldWrong = "原密码输入错误,请重新输入!";
inline constexpr std::string_view kSameAsOld = "新密码与原密码相同\n\n请另外选择密码后进行修改!";
inline constexpr std::string_view kSameAsName = "用户名与密码不能相同,请重新输入!";
inline constexpr std::string_view kNetworkFailed = "修改密码失败,请检查网络是否已连接!";
inline constexpr std::string_view kChanged = "您的密码已成功修改,请牢记您的新密码!";
inline constexpr std::string_view kRefused =
    "修改密码没有成功,您的密码未改变!\n\n请稍后再试或与客服联系。";
inline constexpr std::string_view kNotice =
    "敬告：请牢记您的密码，修改密码时请输入原来的密码，再输入两次新的密码，等待系统返回成功修改"
    "密码！如有疑问，或操作失误请及时与客服联系。";
}  // namespace password_text

enum class PasswordField { Old, New, NewAgain };

struct PasswordChangeForm {
    std::string oldPassword, newPassword, newAgain;
};

// The first failing check against the member's name and current password, or nothing.
std::optional<FieldRefusal<PasswordField>> CheckPasswordChange(const PasswordChangeForm& form,
                                                               std::string_view userName,
                                                               std::string_view currentPassword);

// The ModifyRegPWD request with the session token appended.
std::string ModifyPasswordPath(int32_t userId, std::string_view newPassword,
                               std::string_view sessionToken);

struct PasswordChangeResult {
    bool changed = false;      // "ModifySuccess": session and settings take the new password
    bool closeDialog = false;  // only after a change
    std::string_view message;
};

PasswordChangeResult InterpretPasswordReply(std::string_view reply);

// Posts the request (again while the transport fails) and interprets the reply.
PasswordChangeResult SendPasswordChange(Transport& transport, std::string_view host,
                                        std::string_view path,
                                        const std::function<bool(int ms)>& pause);

}  // namespace velkor
