// Friends (GetFrindInfo.asp) and chat (ChatInfo.asp).

#include "board_scripts.h"
#include "clock.h"
#include "wire/protocol.h"
#include "wire_format.h"

namespace velkor::server {
namespace {

// A chat line is at most 100 characters; its line breaks travel as "<br>".
constexpr size_t kMaxChatBytes = 1000;

ActionTable FriendActions(BoardContext& ctx) {
    ActionTable t;
    t["GetFrindInfo"] = [&ctx](const Params& p, const RequestInfo&) {
        std::vector<std::string> records;
        for (const auto& f : ctx.social.Friends(p.Number("UserID", 1, kMaxId))) {
            records.push_back(JoinFields(
                {std::to_string(f.id), f.company, f.qq, f.netPhone, std::to_string(f.friendId)}));
        }
        return Reply::Encoded(RecordList(records));
    };
    t["AddFrindInfo"] = [&ctx](const Params& p, const RequestInfo&) {
        FriendEntry e;
        e.company = NormalizeNoticeText(p.Text("Msg_Company", 99));
        e.qq = WireSafe(p.Text("Msg_QQ", 29));
        e.netPhone = WireSafe(p.Text("Msg_NetPhone", 49));
        e.friendId = p.Number("Msg_Flag", 1, kMaxId);
        int64_t owner = p.Number("UserID", 1, kMaxId);
        if (e.company.empty()) return Reply::Encoded(reply::kAddError);
        auto id = ctx.social.AddFriend(owner, e);
        // "AddOK", a two-character separator, the entry id.
        return Reply::Encoded(id ? "AddOK||" + std::to_string(*id) : std::string(reply::kAddError));
    };
    t["DelFrindInfo"] = [&ctx](const Params& p, const RequestInfo&) {
        bool ok = ctx.social.DeleteFriend(p.Number("UserID", 1, kMaxId));
        return Reply::Encoded(ok ? reply::kDelOk : "DelError");
    };
    return t;
}

ActionTable ChatActions(BoardContext& ctx) {
    ActionTable t;
    t["AddOnLineSign"] = [&ctx](const Params& p, const RequestInfo& r) {
        ctx.social.SetOnline(p.Number("userid", 1, kMaxId), r.now);
        return Reply::Encoded("OK");
    };
    t["SetOffLineSign"] = [&ctx](const Params& p, const RequestInfo&) {
        ctx.social.SetOffline(p.Number("userid", 1, kMaxId));
        return Reply::Encoded("OK");
    };
    t["GetOnLineSign"] = [&ctx](const Params& p, const RequestInfo& r) {
        bool online =
            ctx.social.IsOnline(p.Number("userid", 1, kMaxId), r.now, kOnlineWindowSeconds);
        return Reply::Encoded(online ? "1" : "0");
    };
    t["AutoGetSendInfo"] = [&ctx](const Params& p, const RequestInfo&) {
        std::vector<std::string> records;
        for (const auto& s : ctx.social.PendingSenders(p.Number("userid", 1, kMaxId))) {
            records.push_back(JoinFields({s.name, s.qq, s.netPhone, std::to_string(s.id)}));
        }
        return Reply::Encoded(RecordList(records));
    };
    t["GetMsgInfo"] = [&ctx](const Params& p, const RequestInfo&) {
        int64_t sender = p.Number("userid", 1, kMaxId);
        int64_t receiver = p.Number("recvid", 1, kMaxId);
        std::vector<std::string> records;
        for (const auto& m : ctx.social.TakeMessages(sender, receiver)) {
            records.push_back(
                JoinFields({std::to_string(m.id), FormatLocalTime(m.sentAt), m.body}));
        }
        return Reply::Encoded(RecordList(records));
    };
    t["SendMsgInfo"] = [&ctx](const Params& p, const RequestInfo& r) {
        int64_t receiver = p.Number("RecvUserID", 1, kMaxId);
        int64_t sender = p.Number("SendUserID", 1, kMaxId);
        std::string body = NormalizeNoticeText(p.Text("RTFContent", kMaxChatBytes));
        if (body.empty()) throw BadRequest("empty parameter RTFContent");
        bool ok = sender != receiver && ctx.social.Send(sender, receiver, body, r.now);
        return Reply::Encoded(ok ? reply::kAddOk : reply::kAddError);
    };
    return t;
}

}  // namespace

void AddContactScripts(Router& router, BoardContext& ctx) {
    router.AddActions(script::kGetFriendInfo, FriendActions(ctx));
    router.AddActions(script::kChatInfo, ChatActions(ctx));
}

}  // namespace velkor::server
