/*
 * Builds the four mark requests through one helper and reads the server's reply to a collection
 * request. The helper assembles "script?action=...&<id param>=<id>&Msg_Flag=<flag>" and then
 * appends the session token with WithSessionToken. The two collection requests are POST, use
 * "InfoID", and take their flag from CollectedMsgFlag(userId). The deal and delete requests are
 * GET, use "thisid", and send the user id in decimal as the flag.
 */
#include "publish/status_marks.h"

#include "model/categories.h"
#include "net/request_paths.h"
#include "wire/protocol.h"
#include "wire/url_encoding.h"

namespace velkor {
namespace {

MarkRequest Make(std::string_view verb, std::string_view script, std::string_view action,
                 std::string_view infoParam, std::string_view infoId, std::string_view flag,
                 std::string_view token) {
    // Script, action and infoParam are pasted in unencoded, so only fixed literals from the
    // callers below reach them.
    std::string path(script);
    path += "?action=";
    path += action;
    path += '&';
    path += infoParam;
    path += '=';
    path += UrlEncode(infoId);  // a decimal id passes unchanged; anything else cannot add params
    path += "&Msg_Flag=";
    // The flag is encoded like the id.
    path += UrlEncode(flag);
    return {std::string(verb), WithSessionToken(std::move(path), token)};
}

}  // namespace

MarkRequest CollectRequest(std::string_view infoId, std::int64_t userId, std::string_view token) {
    return Make("POST", script::kGetCollectInfo, "SetCollectSign", "InfoID", infoId,
                CollectedMsgFlag(userId), token);
}

MarkRequest CancelCollectRequest(std::string_view infoId, std::int64_t userId,
                                 std::string_view token) {
    return Make("POST", script::kGetCollectInfo, "CancelCollectSign", "InfoID", infoId,
                CollectedMsgFlag(userId), token);
}

MarkRequest DealRequest(std::string_view infoId, std::int64_t userId, std::string_view token) {
    return Make("GET", script::kSetInfo, "SetSuccessInfoSign", "thisid", infoId,
                std::to_string(userId), token);
}

MarkRequest DeleteRequest(std::string_view infoId, std::int64_t userId, std::string_view token) {
    return Make("GET", script::kSetInfo, "SetDelInfoSign", "thisid", infoId, std::to_string(userId),
                token);
}

// Each reply is compared as a whole string, so a reply carrying any extra character matches none
// of the four and becomes Failed.
CollectReply ReadCollectReply(std::string_view reply) {
    if (reply == reply::kSetOk) return CollectReply::Added;
    if (reply == reply::kSetError) return CollectReply::AlreadyCollected;
    if (reply == reply::kSetCancelOk) return CollectReply::Removed;
    if (reply == reply::kSetCancelError) return CollectReply::NotRemoved;
    return CollectReply::Failed;
}

}  // namespace velkor
