/*
 * ParseLoginReply clears the session's reply fields, then walks the separator-delimited reply and
 * hands each non-empty field to StoreField by its position. StoreField looks up that position's
 * shape. Numbers are parsed like atoi and texts are cut to their wire width. Each value then goes
 * to its named member through the member-pointer tables or, when no table entry matches, into the
 * otherNumbers or otherTexts slot of that position. Credentials, host and the login flags survive
 * the clearing.
 */
#include "model/server_session.h"

#include "wire/c_number.h"
#include "wire/gbk.h"

namespace velkor {
namespace {

// The members that take a reply field; every other field is kept by position (field 7 is
// not kept at all).
struct TextMember {
    int pos;
    std::string ServerSession::*member;
};
struct NumberMember {
    int pos;
    int32_t ServerSession::*member;
};

using S = ServerSession;
constexpr TextMember kTextMembers[] = {
    {kLoginContactName, &S::contactName},
    {kLoginCompany, &S::company},
    {kLoginPhone, &S::phone},
    {kLoginMobile, &S::mobile},
    {kLoginTitleName, &S::titleName},
    {kLoginTitleContact, &S::titleContact},
    {kLoginNetPhone, &S::netPhone},
    {kLoginPhone2, &S::phone2},
    {kLoginCity, &S::city},
    {kLoginProvince, &S::province},
    {kLoginQq, &S::qq},
    {kLoginSessionToken, &S::sessionToken},
};
constexpr NumberMember kNumberMembers[] = {
    {kLoginUserId, &S::userId},
    {kLoginMemGo, &S::memGo},
    {kLoginViewFlag, &S::viewFlag},
    {kLoginPublishAllowed, &S::publishAllowed},
    {kLoginPublishInterval, &S::publishInterval},
    {kLoginInfoNum, &S::infoNum},
    {kLoginContentLimit, &S::contentLimit},
    {kLoginPublishTypeLimit, &S::publishTypeLimit},
    {kLoginInfoClass, &S::infoClass},
};
constexpr int kUnkeptField = 7;

void StoreField(ServerSession& s, int pos, std::string_view value) {
    const LoginFieldShape& shape = kLoginFieldShapes[pos];
    if (shape.number) {
        int32_t number = CAtoi(value);
        for (const auto& m : kNumberMembers) {
            if (m.pos == pos) {
                s.*m.member = number;
                return;
            }
        }
        // A number at position 7 has no slot here and is dropped.
        if (pos != kUnkeptField) s.otherNumbers[pos] = number;
        return;
    }
    // One byte short of the field's width, measured in GBK bytes.
    std::string text = GbkCutToBytes(value, shape.width - 1);
    for (const auto& m : kTextMembers) {
        if (m.pos == pos) {
            s.*m.member = std::move(text);
            return;
        }
    }
    s.otherTexts[pos] = std::move(text);
}

}  // namespace

void ServerSession::SetCredentials(std::string_view user, std::string_view pass) {
    userName = GbkCutToBytes(user, kCredentialBytes);
    password = GbkCutToBytes(pass, kCredentialBytes);
}

void ServerSession::ClearMemberFields() {
    // Starting from a default-constructed record resets every reply field, including both other
    // arrays, without listing them; only the five client-set values are carried over.
    ServerSession blank;
    blank.userName = std::move(userName);
    blank.password = std::move(password);
    blank.host = std::move(host);
    blank.isGuest = isGuest;
    blank.loggedIn = loggedIn;
    *this = std::move(blank);
}

LoginReplyParse ParseLoginReply(std::string_view reply, ServerSession& session) {
    session.ClearMemberFields();
    size_t start = reply.find(kLoginFieldSeparator);
    if (start == std::string_view::npos) return LoginReplyParse::NoSeparator;
    start += kLoginFieldSeparator.size();
    // Example: with separator S, "xS12SLiSab" gives field 1 "12" and field 2 "Li"; "ab" has no
    // closing S, so the loop stops and fields 3 onward keep their cleared values.
    for (int pos = 1; pos <= kLoginFieldCount; ++pos) {
        size_t end = reply.find(kLoginFieldSeparator, start);
        if (end == std::string_view::npos) break;
        std::string_view value = reply.substr(start, end - start);
        // Fields 1 to 4 are already stored when this returns.
        if (pos == kLoginPhone && value.empty()) return LoginReplyParse::EmptyPhone;
        if (!value.empty()) StoreField(session, pos, value);
        start = end + kLoginFieldSeparator.size();
    }
    return LoginReplyParse::Ok;
}

}  // namespace velkor
