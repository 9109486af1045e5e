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
    t["GetFrindInfo"] = [&ctx](const Params& p, const RequestInfo& r) {
        int64_t owner = p.Number("UserID", 1, kMaxId);
        RequireSession(ctx, p, r, owner);
        std::vector<std::string> records;
        for (const auto& f : ctx.social.Friends(owner)) {
            records.push_back(JoinFields(
                {std::to_string(f.id), f.company, f.qq, f.netPhone, std::to_string(f.friendId)}));
        }
        return Reply::Encoded(RecordList(records));
    };
    t["AddFrindInfo"] = [&ctx](const Params& p, const RequestInfo& r) {
        FriendEntry e;
        e.company = NormalizeNoticeText(p.Text("Msg_Company", 99));
        e.qq = WireSafe(p.Text("Msg_QQ", 29));
        e.netPhone = WireSafe(p.Text("Msg_NetPhone", 49));
        e.friendId = p.Number("Msg_Flag", 1, kMaxId);
        int64_t owner = p.Number("UserID", 1, kMaxId);
        RequireSession(ctx, p, r, owner);
        if (e.company.empty()) return Reply::Encoded(reply::kAddError);
        auto id = ctx.social.AddFriend(owner, e);
        // "AddOK", a two-character separator, the entry id.
        return Reply::Encoded(id ? "AddOK||" + std::to_string(*id) : std::string(reply::kAddError));
    };
    t["DelFrindInfo"] = [&ctx](const Params& p, const RequestInfo& r) {
        // UserID is the entry's id here; the owner is whoever holds the session.
        int64_t entry = p.Number("UserID", 1, kMaxId);
        bool ok = ctx.social.DeleteFriend(SessionMember(ctx, p, r), entry);
        return Reply::Encoded(ok ? reply::kDelOk : "DelError");
    };
    return t;
}

ActionTable ChatActions(BoardContext& ctx) {
    ActionTable t;
    t["AddOnLineSign"] = [&ctx](const Params& p, const RequestInfo& r) {
        int64_t member = p.Number("userid", 1, kMaxId);
        RequireSession(ctx, p, r, member);
        ctx.social.SetOnline(member, r.now);
        return Reply::Encoded("OK");
    };
    t["SetOffLineSign"] = [&ctx](const Params& p, const RequestInfo& r) {
        int64_t member = p.Number("userid", 1, kMaxId);
        RequireSession(ctx, p, r, member);
        ctx.social.SetOffline(member);
        // The member leaves: the session ends with it.
        ctx.sessions.Forget(p.Text(kSessionTokenParam, kMaxSessionTokenBytes));
        return Reply::Encoded("OK");
    };
    t["GetOnLineSign"] = [&ctx](const Params& p, const RequestInfo& r) {
        bool online =
            ctx.social.IsOnline(p.Number("userid", 1, kMaxId), r.now, kOnlineWindowSeconds);
        return Reply::Encoded(online ? "1" : "0");
    };
    t["AutoGetSendInfo"] = [&ctx](const Params& p, const RequestInfo& r) {
        int64_t member = p.Number("userid", 1, kMaxId);
        RequireSession(ctx, p, r, member);
        std::vector<std::string> records;
        for (const auto& s : ctx.social.PendingSenders(member)) {
            records.push_back(JoinFields({s.name, s.qq, s.netPhone, std::to_string(s.id)}));
        }
        return Reply::Encoded(RecordList(records));
    };
    t["GetMsgInfo"] = [&ctx](const Params& p, const RequestInfo& r) {
        int64_t sender = p.Number("userid", 1, kMaxId);
        int64_t receiver = p.Number("recvid", 1, kMaxId);
        // Taking messages hands them out once: only their receiver may do it.
        RequireSession(ctx, p, r, receiver);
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
        RequireSession(ctx, p, r, sender);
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
