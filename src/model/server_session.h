#pragma once
// ServerSession: the member's record after login, and the parse of the login reply's
// "@@@@@"-separated field list (45 fields in a fixed order).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "wire/login_fields.h"

namespace velkor {

// The longest account name and password (bytes) that registration accepts; login takes
// the same.
inline constexpr size_t kCredentialBytes = 20;

struct ServerSession {
    // Set by the client. Texts are UTF-8, cut so that their GBK form fits the wire fields.
    // Up to kCredentialBytes each: what registration and the password change accept.
    std::string userName;
    std::string password;
    std::string host;  // copy of the current host taken once after login
    bool isGuest = false;
    bool loggedIn = false;

    // From the login reply (the number is the field's position).
    int32_t userId = 0;            // 1
    std::string contactName;       // 2
    std::string company;           // 4
    std::string phone;             // 5, must not be empty
    std::string mobile;            // 6
    int32_t memGo = 0;             // 8
    int32_t viewFlag = 0;          // 9
    int32_t publishAllowed = 0;    // 10
    std::string titleName;         // 12
    std::string titleContact;      // 13
    std::string netPhone;          // 14
    std::string phone2;            // 15
    std::string city;              // 16
    std::string province;          // 17
    int32_t publishInterval = 0;   // 22
    int32_t infoNum = 0;           // 23
    int32_t contentLimit = 0;      // 24
    int32_t publishTypeLimit = 0;  // 27
    int32_t infoClass = 0;         // 28
    std::string qq;                // 31
    std::string sessionToken;      // 33, sent with every member action

    // The fields the reply carries but the client does not use, kept by position.
    std::array<std::string, kLoginFieldCount + 1> otherTexts;
    std::array<int32_t, kLoginFieldCount + 1> otherNumbers{};

    // Sets the typed credentials, cut to their fields.
    void SetCredentials(std::string_view user, std::string_view pass);
    // Zeroes every field filled from the login reply (positions 1 to 45).
    void ClearMemberFields();
};

enum class LoginReplyParse {
    Ok,
    EmptyPhone,   // field 5 present but empty; fields 6 and later were not stored
    NoSeparator,  // not a field list at all
};

// Fills the member fields from a reply that is none of the reply words. Clears them first.
// Text before the first separator is ignored; field k lies between the k-th and (k+1)-th
// separator; a field without its closing separator and everything after it stay zero.
LoginReplyParse ParseLoginReply(std::string_view reply, ServerSession& session);

}  // namespace velkor
