#pragma once
// The board's wire contract, shared by the client and the reference server: where the
// scripts live, how replies are separated, and the fixed reply words. Texts here are the
// UTF-8 forms; GBK and Base64 are applied at the transport.

#include <string_view>

namespace velkor {

// Reply separators (after Base64 and GBK decoding).
inline constexpr std::string_view kRecordSeparator = "@@";   // between list records
inline constexpr std::string_view kFieldSeparator = "||";    // between a record's fields
inline constexpr std::string_view kNumsSeparator = "@@@@@";  // national count and login fields
inline constexpr int kInfoFieldCount = 16;                   // fields of one notice

// Script paths.
namespace script {
inline constexpr std::string_view kClientPrefix = "/vexor/client/";
inline constexpr std::string_view kSoftwarePrefix = "/vexor/software/";
// A new client's detached signature is served at the client's address plus this.
inline constexpr std::string_view kSignatureSuffix = ".sig";
inline constexpr std::string_view kCheckHost = "/vexor/client/checkhost.htm";
inline constexpr std::string_view kLogin = "/vexor/client/client_login.asp";
inline constexpr std::string_view kUpdateVersion = "/vexor/client/UpdateVersion.asp";
inline constexpr std::string_view kRegister = "/vexor/client/Register.asp";
inline constexpr std::string_view kGetInfo = "/vexor/client/GetInfo.asp";
inline constexpr std::string_view kGetSearchInfo = "/vexor/client/GetSearchInfo.asp";
inline constexpr std::string_view kGetInfoById = "/vexor/client/GetInfoByID.asp";
inline constexpr std::string_view kGetCollectInfo = "/vexor/client/GetCollectInfo.asp";
inline constexpr std::string_view kGetDelInfo = "/vexor/client/GetDelInfo.asp";
inline constexpr std::string_view kGetSuccessInfo = "/vexor/client/GetSuccessInfo.asp";
inline constexpr std::string_view kGetNums = "/vexor/client/GetNums.asp";
// The market figures of a list (see market_figures.h); newer servers only.
inline constexpr std::string_view kGetMarket = "/vexor/client/GetMarket.asp";
inline constexpr std::string_view kGetNewString = "/vexor/client/GetNewString.asp";
inline constexpr std::string_view kSetInfo = "/vexor/client/SetInfo.asp";
inline constexpr std::string_view kGetFriendInfo = "/vexor/client/GetFrindInfo.asp";
inline constexpr std::string_view kChatInfo = "/vexor/client/ChatInfo.asp";
// Held open until something the client watches changes (a server without it answers 404).
inline constexpr std::string_view kWatchBoard = "/vexor/client/WatchBoard.asp";
}  // namespace script

// WatchBoard.asp: at most this many lists in one request, named Code0/KeyWords0/inType0/maxid0
// to Code7/...; the reply is "OK" and ",event" per change (see the server's rules).
inline constexpr int kMaxWatchedLists = 8;

// The parameter that carries the session token beside a member action's own parameters.
inline constexpr std::string_view kSessionTokenParam = "SessionToken";

// Reply words, compared exactly and case-sensitively.
namespace reply {
inline constexpr std::string_view kError = "Error";  // also every transport failure
inline constexpr std::string_view kTestOk = "TestOK";
inline constexpr std::string_view kPassError = "PassError";
inline constexpr std::string_view kUserOrPassError = "UserOrPassError";
inline constexpr std::string_view kNotGoInSign = "NotGoInSign";
inline constexpr std::string_view kAddOk = "AddOK";
inline constexpr std::string_view kAddError = "AddError";
inline constexpr std::string_view kAddFull = "AddFull";
inline constexpr std::string_view kAddDeny = "AddDeny";
inline constexpr std::string_view kDelOk = "DelOK";
inline constexpr std::string_view kSetOk = "SetOK";
inline constexpr std::string_view kSetError = "SetError";
inline constexpr std::string_view kSetCancelOk = "SetCancelOK";
inline constexpr std::string_view kSetCancelError = "SetCancelError";
inline constexpr std::string_view kHasReged = "HasReged";
inline constexpr std::string_view kHasRegedTel = "HasRegedTel";
inline constexpr std::string_view kRegSuccess = "RegSuccess";
inline constexpr std::string_view kRegNoGo = "RegNoGo";
inline constexpr std::string_view kModifySuccess = "ModifySuccess";
// The reference server refuses a member action whose session token is missing, unknown,
// expired or another member's.
inline constexpr std::string_view kTokenRefused = "TokenRefused";
}  // namespace reply

}  // namespace velkor
