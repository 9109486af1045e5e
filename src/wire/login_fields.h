#pragma once
// The login reply: 45 fields, each preceded and followed by "@@@@@", in a fixed order. The
// server writes them and the client reads them with the same widths (GBK bytes, NUL
// included, as the client keeps them).

#include <array>
#include <cstddef>
#include <string_view>

#include "wire/protocol.h"

namespace velkor {

inline constexpr std::string_view kLoginFieldSeparator = kNumsSeparator;
inline constexpr int kLoginFieldCount = 45;

// Positions (1-based) of the fields the client reads.
enum LoginField : int {
    kLoginUserId = 1,
    kLoginContactName = 2,
    kLoginCompany = 4,
    kLoginPhone = 5,  // must not be empty
    kLoginMobile = 6,
    kLoginMemGo = 8,
    kLoginViewFlag = 9,
    kLoginPublishAllowed = 10,
    kLoginTitleName = 12,
    kLoginTitleContact = 13,
    kLoginNetPhone = 14,
    kLoginPhone2 = 15,
    kLoginCity = 16,
    kLoginProvince = 17,
    kLoginPublishInterval = 22,
    kLoginInfoNum = 23,
    kLoginContentLimit = 24,
    kLoginPublishTypeLimit = 27,
    kLoginInfoClass = 28,
    kLoginQq = 31,
    // A field the board's own layout leaves unused: the reference server puts the member's
    // session token there (empty from a server that issues none).
    kLoginSessionToken = 33,
};

// A field is a number or a text of at most width - 1 GBK bytes.
struct LoginFieldShape {
    bool number = false;
    std::size_t width = 0;
};

inline constexpr LoginFieldShape Text(std::size_t width) { return {false, width}; }
inline constexpr LoginFieldShape Number() { return {true, 0}; }

// Index 0 is unused so that positions index the table directly.
inline constexpr std::array<LoginFieldShape, kLoginFieldCount + 1> kLoginFieldShapes = {
    Number(),   // 0 (none)
    Number(),   // 1 userId
    Text(20),   // 2 contactName
    Text(5),    // 3
    Text(100),  // 4 company
    Text(50),   // 5 phone
    Text(50),   // 6 mobile
    Number(),   // 7
    Number(),   // 8 memGo
    Number(),   // 9 viewFlag
    Number(),   // 10 publishAllowed
    Number(),   // 11
    Text(100),  // 12 titleName
    Text(100),  // 13 titleContact
    Text(50),   // 14 netPhone
    Text(50),   // 15 phone2
    Text(50),   // 16 city
    Text(50),   // 17 province
    Text(50),   // 18
    Text(20),   // 19
    Text(100),  // 20
    Text(10),   // 21
    Number(),   // 22 publishInterval
    Number(),   // 23 infoNum
    Number(),   // 24 contentLimit
    Number(),   // 25
    Number(),   // 26
    Number(),   // 27 publishTypeLimit
    Number(),   // 28 infoClass
    Number(),   // 29
    Text(20),   // 30
    Text(30),   // 31 qq
    Text(20),   // 32
    Text(50),   // 33 sessionToken
    Text(50),   // 34
    Text(100),  // 35
    Text(50),   // 36
    Text(20),   // 37
    Text(50),   // 38
    Text(20),   // 39
    Text(20),   // 40
    Text(10),   // 41
    Text(20),   // 42
    Text(100),  // 43
    Text(50),   // 44
    Text(50),   // 45
};

}  // namespace velkor
