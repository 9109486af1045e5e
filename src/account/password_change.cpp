/*
 * Validates the password change form, builds its request and maps the reply to a result.
 * CheckPasswordChange runs its checks in a fixed order and returns the first refusal, which names
 * the fields to empty and the one to focus. ModifyPasswordPath and SendPasswordChange follow only
 * when it returns nothing, and SendPasswordChange hands the posted reply to
 * InterpretPasswordReply.
 */
#include "account/password_change.h"

#include "account/account_request.h"
#include "account/account_text.h"
#include "net/request_paths.h"
#include "wire/ascii_text.h"
#include "wire/gbk.h"
#include "wire/protocol.h"
#include "wire/url_encoding.h"

namespace velkor {
namespace {

namespace t = password_text;
using Refusal = FieldRefusal<PasswordField>;

// Length is tested before wide bytes, so "abc" (3 bytes) gets formatMessage, while a 4 to 20 byte
// text with a byte of 0x80 or above gets kChinese.
std::optional<std::string_view> FormatProblem(std::string_view password,
                                              std::string_view formatMessage) {
    const size_t n = GbkByteLength(password);
    if (n < 4 || n > 20) return formatMessage;
    if (HasWideBytes(password)) return t::kChinese;
    return std::nullopt;
}

}  // namespace

std::optional<Refusal> CheckPasswordChange(const PasswordChangeForm& f, std::string_view userName,
                                           std::string_view currentPassword) {
    using F = PasswordField;
    if (auto message = FormatProblem(f.oldPassword, t::kOldFormat))
        return Refusal{F::Old, {F::Old}, *message};
    if (auto message = FormatProblem(f.newPassword, t::kNewFormat))
        return Refusal{F::New, {F::New}, *message};
    if (!EqualsIgnoringAsciiCase(f.newPassword, f.newAgain))
        return Refusal{F::NewAgain, {F::NewAgain}, t::kRepeatDiffers};
    // The format and repeat checks come first, so a malformed old password is reported as
    // malformed rather than wrong; all comparisons ignore ASCII case only.
    if (!EqualsIgnoringAsciiCase(f.oldPassword, currentPassword))
        return Refusal{F::Old, {F::Old}, t::kOldWrong};
    // The old password already matched the current one here, so this compares new against old.
    // Both new fields are emptied because the repeat had matched too.
    if (EqualsIgnoringAsciiCase(f.newPassword, currentPassword))
        return Refusal{F::New, {F::New, F::NewAgain}, t::kSameAsOld};
    if (EqualsIgnoringAsciiCase(f.newPassword, userName))
        return Refusal{F::New, {F::New, F::NewAgain}, t::kSameAsName};
    return std::nullopt;
}

std::string ModifyPasswordPath(int32_t userId, std::string_view newPassword,
                               std::string_view sessionToken) {
    // The checks leave only ASCII, but "&", "#" or "%" would still break the query: escaped.
    std::string path(script::kRegister);
    path += "?action=ModifyRegPWD&thisid=" + std::to_string(userId);
    path += "&password=" + UrlEncode(newPassword);
    return WithSessionToken(std::move(path), sessionToken);
}

PasswordChangeResult InterpretPasswordReply(std::string_view reply) {
    if (reply == reply::kError) return {false, false, t::kNetworkFailed};
    if (reply == reply::kModifySuccess) return {true, true, t::kChanged};
    // Any other answer (a refusal, a page of the wrong script) did not change the password:
    // keeping the old one everywhere is the only state that still logs in.
    return {false, false, t::kRefused};
}

PasswordChangeResult SendPasswordChange(Transport& transport, std::string_view host,
                                        std::string_view path,
                                        const std::function<bool(int ms)>& pause) {
    return InterpretPasswordReply(PostAccountRequest(transport, host, path, pause));
}

}  // namespace velkor
