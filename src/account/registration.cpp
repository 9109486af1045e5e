/*
 * Validates the registration form, builds its query and maps the server's reply to a result for
 * the dialog. CheckRegistration walks the fields in form order and stops at the first failure,
 * returning a FieldRefusal with the field to focus and the ones to empty. SendRegistration then
 * posts RegistrationPath's query through PostAccountRequest and passes the final reply to
 * InterpretRegistrationReply.
 */
#include "account/registration.h"

#include "account/account_request.h"
#include "account/account_text.h"
#include "account/id_card.h"
#include "wire/ascii_text.h"
#include "wire/gbk.h"
#include "wire/protocol.h"
#include "wire/url_encoding.h"

namespace velkor {
namespace {

namespace t = registration_text;
using Refusal = FieldRefusal<RegField>;

// Bounds are inclusive and counted by GbkByteLength, so a minimum of 0 makes the field optional.
bool LengthIn(std::string_view text, size_t min, size_t max) {
    const size_t n = GbkByteLength(text);
    return n >= min && n <= max;
}

// Clear empties the failing field; FocusOnly leaves its text for the user to correct.
Refusal Clear(RegField field, std::string_view message) { return {field, {field}, message}; }
Refusal FocusOnly(RegField field, std::string_view message) { return {field, {}, message}; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<Refusal> CheckRegistration(const RegistrationForm& f) {
    // The 4-byte minimum guarantees account is non-empty before account[0] is read below.
    if (!LengthIn(f.account, 4, 20)) return Clear(RegField::Account, t::kAccountFormat);
    if (HasWideBytes(f.account)) return Clear(RegField::Account, t::kAccountChinese);
    // The hint and the message both ask for a leading letter; the form holds the user to it.
    if (!IsAsciiLetter(f.account[0])) return Clear(RegField::Account, t::kAccountFormat);

    if (!LengthIn(f.password, 4, 20)) return Clear(RegField::Password, t::kPasswordFormat);
    if (HasWideBytes(f.password)) return Clear(RegField::Password, t::kPasswordChinese);
    if (!EqualsIgnoringAsciiCase(f.password, f.passwordAgain))
        return Clear(RegField::PasswordAgain, t::kPasswordsDiffer);
    // Both password fields are emptied, since they already matched each other.
    if (EqualsIgnoringAsciiCase(f.account, f.password))
        return Refusal{
            RegField::Password, {RegField::Password, RegField::PasswordAgain}, t::kPasswordIsName};

    if (!LengthIn(f.fullName, 1, 20)) return Clear(RegField::FullName, t::kFullName);
    if (!LengthIn(f.areaCode, 1, 4)) return Clear(RegField::AreaCode, t::kAreaCode);
    if (!LengthIn(f.phone, 7, 50)) return Clear(RegField::Phone, t::kPhone);
    // The province picker has no text field to clear, so only the focus moves; an empty value and
    // the kNoProvince placeholder both count as unchosen.
    if (f.province.empty() || f.province == t::kNoProvince)
        return FocusOnly(RegField::Province, t::kProvince);
    if (!LengthIn(f.mobile, 0, 50)) return Clear(RegField::Mobile, t::kMobile);
    if (!LengthIn(f.company, 1, 100)) return Clear(RegField::Company, t::kCompany);

    // A length or date problem keeps the number for editing; only a wrong check character empties
    // the field.
    switch (CheckIdCardNumber(f.idCard)) {
        case IdCardCheck::WrongLength:
            return FocusOnly(RegField::IdCard, t::kIdLength);
        case IdCardCheck::BadDate:
            return FocusOnly(RegField::IdCard, t::kIdDate);
        case IdCardCheck::WrongCheckChar:
            return Clear(RegField::IdCard, t::kIdCheckChar);
        case IdCardCheck::Ok:
            break;
    }

    if (!LengthIn(f.address, 1, 200)) return Clear(RegField::Address, t::kAddress);
    if (!LengthIn(f.postCode, 0, 8)) return Clear(RegField::PostCode, t::kPostCode);
    if (!LengthIn(f.qq, 1, 100)) return Clear(RegField::Qq, t::kQq);
    // E-mail is optional: an empty value passes, otherwise it needs at most 50 bytes and an "@".
    if (!f.email.empty() && (GbkByteLength(f.email) > 50 || f.email.find('@') == std::string::npos))
        return Clear(RegField::Email, t::kEmail);
    return std::nullopt;
}

std::string RegistrationPath(const RegistrationForm& f) {
    // A picker left at its first entry sends nothing for that level.
    auto chosen = [](const std::string& value, std::string_view none) {
        // For example, a city left at kNoCity is sent as "&city=" with an empty value.
        return value == none ? std::string() : value;
    };
    std::string path(script::kRegister);
    path += "?action=Reg&username=" + UrlEncode(f.account);
    path += "&password=" + UrlEncode(f.password);
    path += "&name1=" + UrlEncode(f.fullName);
    path += "&usertype=" + std::to_string(f.userType);
    path += "&sex=" + UrlEncode(f.sex);
    path += "&company=" + UrlEncode(f.company);
    path += "&province=" + UrlEncode(f.province);
    path += "&city=" + UrlEncode(chosen(f.city, t::kNoCity));
    // url and tel1 are always sent empty.
    path += "&url=";
    path += "&sj=" + UrlEncode(f.mobile);
    // Area code "010" and phone "1234567" are joined as "010-1234567" and escaped as one value.
    path += "&tel=" + UrlEncode(f.areaCode + "-" + f.phone);
    path += "&tel1=";
    path += "&sj1=" + UrlEncode(f.netPhone);
    path += "&email=" + UrlEncode(f.email);
    path += "&address=" + UrlEncode(f.address);
    path += "&post=" + UrlEncode(f.postCode);
    path += "&postcard=" + UrlEncode(f.idCard);
    path += "&qq=" + UrlEncode(f.qq);
    path += "&town=" + UrlEncode(chosen(f.county, t::kNoCounty));
    return path;
}

// Only "Error" after every post, or one of the two taken answers, keeps the dialog open.
RegistrationResult InterpretRegistrationReply(std::string_view reply) {
    using R = RegistrationReply;
    if (reply == reply::kError) return {R::NetworkFailed, t::kNetworkFailed, false};
    // "HasRegedTel" begins with "HasReged": the exact word first, then the prefix.
    if (reply == reply::kHasReged) return {R::AccountTaken, t::kAccountTaken, false};
    if (reply.starts_with(reply::kHasRegedTel)) return {R::PhoneTaken, t::kPhoneTaken, false};
    if (reply == reply::kRegNoGo) return {R::AwaitingReview, t::kAwaitingReview, true};
    if (reply.starts_with(reply::kRegSuccess)) return {R::Registered, t::kRegistered, true};
    // An unknown reply closes the dialog with an empty message, which the dialog takes as nothing
    // to show.
    return {R::Other, {}, true};
}

RegistrationResult SendRegistration(Transport& transport, std::string_view host,
                                    const RegistrationForm& form,
                                    const std::function<bool(int ms)>& pause) {
    return InterpretRegistrationReply(
        PostAccountRequest(transport, host, RegistrationPath(form), pause));
}

}  // namespace velkor
