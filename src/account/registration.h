#pragma once
// The registration form "用户注册": its checks in their fixed order, the request with every
// value escaped, and what each reply means for the dialog.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "account/field_refusal.h"
#include "net/transport.h"

namespace velkor {

namespace registration_text {
inline constexpr std::string_view kAccountFormat =
    "帐号不符合要求\n\n第一字符请使用字母,4-20个字符";
inline constexpr std::string_view kAccountChinese = "帐号不能为汉字";
inline constexpr std::string_view kPasswordFormat =
    "密码不符合要求\n\n应为4-20个英文或数字,不区分大小写\n\n请重新填写!";
inline constexpr std::string_view kPasswordChinese = "密码不能为汉字!";
inline constexpr std::string_view kPasswordsDiffer = "两次输入密码不一致,请重新输入!";
inline constexpr std::string_view kPasswordIsName = "用户名与密码不能相同,请重新输入!";
inline constexpr std::string_view kFullName = "请如实填写您的真实姓名!";
inline constexpr std::string_view kAreaCode = "请如实填写电话号码区号!";
inline constexpr std::string_view kPhone = "请如实填写电话号码!";
inline constexpr std::string_view kProvince = "请选择您所在地的所属省份!";
inline constexpr std::string_view kMobile = "请如实填写手机号码!";
inline constexpr std::string_view kCompany = "请如实填写公司名称!";
inline constexpr std::string_view kIdLength = "请输入18位的身份证号码!";
inline constexpr std::string_view kIdDate = "请输入正确的身份证号码!";
inline constexpr std::string_view kIdCheckChar = "身份证校验位错误!\n\n请输入正确的身份证号码!";
inline constexpr std::string_view kAddress = "请如实填写联系地址!";
inline constexpr std::string_view kPostCode = "请如实填写邮政编码!";
inline constexpr std::string_view kQq = "请如实填写您的QQ号!";
inline constexpr std::string_view kEmail = "请如实填写您的E-mail!";

inline constexpr std::string_view kNetworkFailed = "注册失败,请检查网络是否已连接!";
inline constexpr std::string_view kAccountTaken = "此帐号已被注册,请重新选择帐号注册!";
inline constexpr std::string_view kPhoneTaken = "此电话或手机已被注册使用,请与管理员联系!";
inline constexpr std::string_view kAwaitingReview =
    "信息提交成功,请等待管理员的审核!\n\n如有问题请与管理员联系!";
inline constexpr std::string_view kRegistered = "恭喜您,注册成功!\n\n请使用新帐号登录。";

// The province, city and county pickers' first entries: nothing chosen.
inline constexpr std::string_view kNoProvince = "省份";
inline constexpr std::string_view kNoCity = "城市";
inline constexpr std::string_view kNoCounty = "县区";
}  // namespace registration_text

enum class RegField {
    Account,
    Password,
    PasswordAgain,
    FullName,
    AreaCode,
    Phone,
    Province,
    Mobile,
    Company,
    IdCard,
    Address,
    PostCode,
    Qq,
    Email,
};

// The form's values as typed (UTF-8). userType is the list position 0 to 2.
struct RegistrationForm {
    std::string account, password, passwordAgain, fullName;
    std::string sex = "男";
    int userType = 0;
    std::string areaCode, phone;
    std::string province, city, county;
    std::string mobile, company, idCard, address, postCode, qq, email, netPhone;
};

// The first failing check, or nothing when the form may be sent. Lengths are GBK bytes.
std::optional<FieldRefusal<RegField>> CheckRegistration(const RegistrationForm& form);

// The Register.asp request; every text value goes through UrlEncode.
std::string RegistrationPath(const RegistrationForm& form);

enum class RegistrationReply {
    NetworkFailed,   // "Error" on every post: the dialog stays
    AccountTaken,    // "HasReged": the dialog stays
    PhoneTaken,      // "HasRegedTel...": the dialog stays
    AwaitingReview,  // "RegNoGo": the dialog closes
    Registered,      // "RegSuccess...": the dialog closes
    Other,           // anything else: the dialog closes without a message
};

struct RegistrationResult {
    RegistrationReply reply = RegistrationReply::Other;
    std::string_view message;  // empty: nothing to show
    bool closeDialog = false;
};

RegistrationResult InterpretRegistrationReply(std::string_view reply);

// Posts the request (again while the transport fails) and interprets the reply.
RegistrationResult SendRegistration(Transport& transport, std::string_view host,
                                    const RegistrationForm& form,
                                    const std::function<bool(int ms)>& pause);

}  // namespace velkor
