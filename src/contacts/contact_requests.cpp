/*
 * Builds each friend and chat request as a verb and a path. Make joins the script, the action name
 * and the URL-encoded parameters in the order given, then passes the path and token to
 * WithSessionToken. Each public function only chooses the script, action, verb and parameter
 * names, first turning the member's numeric id into decimal text. PartnerOnlineRequest passes an
 * empty token. QqMessageAddress builds the QQ message link with the same encoding.
 */
#include "contacts/contact_requests.h"

#include <initializer_list>
#include <utility>

#include "contacts/contact_text.h"
#include "net/request_paths.h"
#include "wire/protocol.h"
#include "wire/url_encoding.h"

namespace velkor {
namespace {

// Every value goes through the escaping: digits pass unchanged, and a stray "&" in a stored
// number cannot add a parameter.
ContactRequest Make(std::string_view verb, std::string_view script, std::string_view action,
                    std::initializer_list<std::pair<std::string_view, std::string_view>> params,
                    std::string_view token) {
    // The action name is appended without escaping; only parameter values go through UrlEncode.
    std::string path(script);
    path += "?action=";
    path += action;
    for (const auto& [name, value] : params) {
        path += '&';
        path += name;
        path += '=';
        path += UrlEncode(value);
    }
    // How the token is attached to the finished path is decided by WithSessionToken.
    return {std::string(verb), WithSessionToken(std::move(path), token)};
}

}  // namespace

ContactRequest FriendListRequest(std::int64_t ownId, std::string_view token) {
    const std::string id = std::to_string(ownId);
    // Action names are sent verbatim, so their spelling, as in "GetFrindInfo", must stay exactly
    // as written.
    return Make("GET", script::kGetFriendInfo, "GetFrindInfo", {{"UserID", id}}, token);
}

ContactRequest AddFriendRequest(std::string_view company, std::string_view qq,
                                std::string_view netPhone, std::string_view friendId,
                                std::int64_t ownId, std::string_view token) {
    const std::string id = std::to_string(ownId);
    // Although the verb is POST, every field still goes into the path's query; no separate body is
    // built here.
    return Make("POST", script::kGetFriendInfo, "AddFrindInfo",
                {{"Msg_Company", company},
                 {"Msg_QQ", qq},
                 {"Msg_NetPhone", netPhone},
                 {"Msg_Flag", friendId},
                 {"UserID", id}},
                token);
}

ContactRequest DeleteFriendRequest(std::string_view entryId, std::string_view token) {
    // The entry id is sent under the parameter name UserID.
    return Make("GET", script::kGetFriendInfo, "DelFrindInfo", {{"UserID", entryId}}, token);
}

ContactRequest OnlineSignalRequest(std::int64_t ownId, std::string_view token) {
    const std::string id = std::to_string(ownId);
    return Make("GET", script::kChatInfo, "AddOnLineSign", {{"userid", id}}, token);
}

ContactRequest OfflineSignalRequest(std::int64_t ownId, std::string_view token) {
    const std::string id = std::to_string(ownId);
    return Make("GET", script::kChatInfo, "SetOffLineSign", {{"userid", id}}, token);
}

ContactRequest IncomingSendersRequest(std::int64_t ownId, std::string_view token) {
    const std::string id = std::to_string(ownId);
    return Make("GET", script::kChatInfo, "AutoGetSendInfo", {{"userid", id}}, token);
}

ContactRequest PartnerOnlineRequest(std::string_view partnerId) {
    // The only request here built with an empty token.
    return Make("GET", script::kChatInfo, "GetOnLineSign", {{"userid", partnerId}}, {});
}

ContactRequest MessagesRequest(std::string_view partnerId, std::int64_t ownId,
                               std::string_view token) {
    const std::string id = std::to_string(ownId);
    // userid names the partner whose messages are read, recvid the member receiving them.
    return Make("GET", script::kChatInfo, "GetMsgInfo", {{"userid", partnerId}, {"recvid", id}},
                token);
}

ContactRequest SendMessageRequest(std::string_view partnerId, std::int64_t ownId,
                                  std::string_view body, std::string_view token) {
    const std::string id = std::to_string(ownId);
    // body is expected in its "<br>" form and is URL-encoded like every other value.
    return Make("POST", script::kChatInfo, "SendMsgInfo",
                {{"RecvUserID", partnerId}, {"SendUserID", id}, {"RTFContent", body}}, token);
}

namespace contact_text {

std::string QqMessageAddress(std::string_view qq, std::string_view site) {
    if (site.empty()) site = kSiteName;
    std::string address = "tencent://message/?uin=";
    // Both qq and site are escaped, so a stray "&" in a stored QQ number cannot add a parameter to
    // the link.
    address += UrlEncode(qq);
    address += "&Site=";
    address += UrlEncode(site);
    address += "&Menu=yes";
    return address;
}

}  // namespace contact_text

}  // namespace velkor
