/*
 * Fills a ServerSession from the login reply's separator-delimited fields. kFields maps each field
 * position to a slot kind, and StoreField dispatches on that kind: it cuts text to the slot's GBK
 * width, converts numbers with CAtoi, and keeps unused fields in otherTexts/otherNumbers by
 * position. ParseLoginReply clears the member fields first and keeps credentials, host and flags.
 */
#include "app/server_session.h"

#include <variant>

#include "net/c_number.h"
#include "net/gbk.h"

namespace velkor {
namespace {

// Where each reply field goes: a text member with its width (in GBK bytes, NUL included), a
// number member, an unused text or number kept by position, or nothing.
struct TextField {
    std::string ServerSession::*member;
    size_t width;
};
struct NumberField {
    int32_t ServerSession::*member;
};
struct OtherText {
    size_t width;
};
struct OtherNumber {};
struct Skipped {};
using FieldSlot = std::variant<TextField, NumberField, OtherText, OtherNumber, Skipped>;

using S = ServerSession;
// Indexed by field position, with slot 0 unused. The size kLoginFieldCount + 1 matches the parse
// loop's positions 1 to kLoginFieldCount.
const FieldSlot kFields[kLoginFieldCount + 1] = {
    Skipped{},  // no field 0
    NumberField{&S::userId},
    TextField{&S::contactName, 20},
    OtherText{5},
    TextField{&S::company, 100},
    TextField{&S::phone, 50},
    TextField{&S::mobile, 50},
    Skipped{},  // 7
    NumberField{&S::memGo},
    NumberField{&S::viewFlag},
    NumberField{&S::publishAllowed},
    OtherNumber{},  // 11
    TextField{&S::titleName, 100},
    TextField{&S::titleContact, 100},
    TextField{&S::netPhone, 50},
    TextField{&S::phone2, 50},
    TextField{&S::city, 50},
    TextField{&S::province, 50},
    OtherText{50},   // 18
    OtherText{20},   // 19
    OtherText{100},  // 20
    OtherText{10},   // 21
    NumberField{&S::publishInterval},
    NumberField{&S::infoNum},
    NumberField{&S::contentLimit},
    OtherNumber{},  // 25
    OtherNumber{},  // 26
    NumberField{&S::publishTypeLimit},
    NumberField{&S::infoClass},
    OtherNumber{},  // 29
    OtherText{20},  // 30
    TextField{&S::qq, 30},
    OtherText{20},   // 32
    OtherText{50},   // 33
    OtherText{50},   // 34
    OtherText{100},  // 35
    OtherText{50},   // 36
    OtherText{20},   // 37
    OtherText{50},   // 38
    OtherText{20},   // 39
    OtherText{20},   // 40
    OtherText{10},   // 41
    OtherText{20},   // 42
    OtherText{100},  // 43
    OtherText{50},   // 44
    OtherText{50},   // 45
};

void StoreField(ServerSession& s, int pos, std::string_view value) {
    std::visit(
        [&](const auto& slot) {
            using T = std::decay_t<decltype(slot)>;
            if constexpr (std::is_same_v<T, TextField>) {
                // The width includes a terminating NUL, so a width of 20 keeps at most 19 GBK
                // bytes.
                s.*slot.member = GbkCutToBytes(value, slot.width - 1);
            } else if constexpr (std::is_same_v<T, NumberField>) {
                s.*slot.member = CAtoi(value);
            } else if constexpr (std::is_same_v<T, OtherText>) {
                s.otherTexts[pos] = GbkCutToBytes(value, slot.width - 1);
            } else if constexpr (std::is_same_v<T, OtherNumber>) {
                s.otherNumbers[pos] = CAtoi(value);
            }
        },
        kFields[pos]);
}

}  // namespace

void ServerSession::SetCredentials(std::string_view user, std::string_view pass) {
    // The same 19-byte limit as a 20-byte field with its NUL.
    userName = GbkCutToBytes(user, 19);
    password = GbkCutToBytes(pass, 19);
}

void ServerSession::ClearMemberFields() {
    // A default-built session takes only the kept members, so every other field goes back to its
    // default.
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
    // Text before the first separator is ignored.
    size_t start = reply.find(kLoginFieldSeparator);
    if (start == std::string_view::npos) return LoginReplyParse::NoSeparator;
    start += kLoginFieldSeparator.size();
    // A field counts only when a closing separator follows it. For example, with the reply
    // "…SEP12SEPLiSEPx", "12" goes into userId and "Li" into contactName, and the trailing "x"
    // ends the loop with Ok. Fields the reply lacks keep their defaults.
    for (int pos = 1; pos <= kLoginFieldCount; ++pos) {
        size_t end = reply.find(kLoginFieldSeparator, start);
        if (end == std::string_view::npos) break;
        std::string_view value = reply.substr(start, end - start);
        // Field 5 is phone. When it is empty, fields 1 to 4 are already stored when EmptyPhone
        // returns.
        if (pos == 5 && value.empty()) return LoginReplyParse::EmptyPhone;
        if (!value.empty()) StoreField(session, pos, value);
        start = end + kLoginFieldSeparator.size();
    }
    return LoginReplyParse::Ok;
}

}  // namespace velkor
