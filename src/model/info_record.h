#pragma once
// One notice as the server sends it: sixteen text fields in wire order, plus the type codes,
// the request families and the mark tokens that the board and the search pane share.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "wire/protocol.h"

namespace velkor {

// All fields are UTF-8 text (converted from the wire's GBK); numbers are decimal text.
struct InfoRecord {
    std::string InfoID;        // 0  server id
    std::string Msg_Code;      // 1  region code
    std::string Msg_Type;      // 2  type code "0", "1", "2" (a row name once on the board)
    std::string Msg_Content;   // 3  notice text
    std::string Msg_Tel;       // 4  telephone
    std::string Msg_Tel2;      // 5  second contact
    std::string Msg_MemGo;     // 6  verified flag ("0" or empty: not verified)
    std::string Msg_NetPhone;  // 7  net-phone account, may be empty
    std::string Msg_QQ;        // 8  QQ number, may be empty
    std::string Msg_UserName;  // 9  publisher's login name, may be empty
    std::string Msg_Class;     // 10 carried for the detail view, may be empty
    std::string Msg_Flag;      // 11 publisher's user id; "0" is the service desk
    std::string Msg_Company;   // 12 company, may be empty
    std::string DealtFlag;     // 13 "1" when dealt
    std::string DeletedFlag;   // 14 "1" when deleted
    std::string PublishTime;   // 15 "2012-03-07 09:05:02" (the date may use "/")

    // Field by wire position (0..15).
    std::string& Field(int pos);
    const std::string& Field(int pos) const;

    bool operator==(const InfoRecord&) const = default;
};

// Type codes of a record and of requests.
inline constexpr std::string_view kTypeCargo = "0";   // container truck / cargo source
inline constexpr std::string_view kTypeBulk = "1";    // bulk cargo
inline constexpr std::string_view kTypeReturn = "2";  // return trip
inline constexpr int kAllTypes = 8;                   // request value only

// "0" -> "货源", "1" -> "散货", "2" -> "回程"; any other value unchanged.
std::string TypeRowName(std::string_view typeCode);
// Back from a stored row: "货源" -> "0", "散货" -> "1", every other name -> "2".
std::string TypeCodeFromRowName(std::string_view rowName);
// The board caption's name for an inType: 8 "全部信息", 0 "拖车信息", 1 "散货信息",
// 2 "回程信息"; empty for any other value.
std::string_view TypeCaptionName(int inType);

// The request family of the board.
enum class BoardMode : int {
    ByRegion = 0,
    ByKeywords = 1,
    ByPublisher = 2,
    Collected = 3,
    RecentlyViewed = 8,
};

// "B" + id + "E": the token form of an id, so that a search for id 12 never hits 123.
std::string MakeMarkToken(std::string_view id);
std::string MakeMarkToken(std::int64_t id);

// The number at the start of a text as atol reads it (blanks, sign, digits; none gives 0),
// clamped to 0 and up: counts and ids are never negative.
std::int64_t LeadingNumber(std::string_view text);

// True when a notice's Msg_Flag names this member. A flag that reads as 0 is the service
// desk and never counts as own, not even for a session whose user id is 0 (a guest).
bool IsOwnNotice(std::string_view msgFlag, std::int64_t userId);

}  // namespace velkor
