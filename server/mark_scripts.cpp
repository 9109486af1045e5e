// Deal and delete marks as lists (GetDelInfo.asp, GetSuccessInfo.asp) and the collection
// marks of GetCollectInfo.asp.

#include "board_scripts.h"
#include "wire/protocol.h"
#include "wire_format.h"

namespace velkor::server {
namespace {

// Builds the two actions for one kind of mark: GetMaxID answers the highest mark id of that kind,
// and the named action lists marks. Both lambdas hold ctx by reference, so the context must
// outlive the router.
ActionTable MarkActions(BoardContext& ctx, MarkKind kind, const char* newAction) {
    ActionTable t;
    t["GetMaxID"] = [&ctx, kind](const Params&, const RequestInfo&) {
        return Reply::Encoded(std::to_string(ctx.notices.MaxMarkId(kind)), true);
    };
    t[newAction] = [&ctx, kind](const Params& p, const RequestInfo&) {
        // An empty maxid (the client never got a max id) lists the newest marks.
        std::string text = p.Text("maxid", 20);
        if (text.empty()) {
            return Reply::Encoded(MarkList(ctx.notices.MarksAfter(kind, 0, kMarkLimit)), true);
        }
        // Any digit string, 0 included, goes to OldestMarksAfter rather than the empty-text path;
        // text that does not parse, or a negative number, ends the request as a BadRequest.
        auto id = ParseDecimal(text);
        if (!id || *id < 0) throw BadRequest("parameter is not a number: maxid");
        return Reply::Encoded(MarkList(ctx.notices.OldestMarksAfter(kind, *id, kMarkLimit)), true);
    };
    return t;
}

}  // namespace

void AddMarkScripts(Router& router, BoardContext& ctx) {
    router.AddActions(script::kGetDelInfo, MarkActions(ctx, MarkKind::Deleted, "GetNewDelInfoID"));
    router.AddActions(script::kGetSuccessInfo,
                      MarkActions(ctx, MarkKind::Dealt, "GetNewSuccessInfoID"));
}

void AddCollectActions(ActionTable& t, BoardContext& ctx) {
    // InfoID must lie in 1..kMaxId, and the session is checked for the member before Collect runs;
    // the reply is only the set-ok or set-error text, chosen by Collect's result.
    t["SetCollectSign"] = [&ctx](const Params& p, const RequestInfo& r) {
        int64_t info = p.Number("InfoID", 1, kMaxId);
        int64_t member = MemberTokenParam(p);
        RequireSession(ctx, p, r, member);
        bool ok = ctx.social.Collect(member, info, r.now);
        return Reply::Encoded(ok ? reply::kSetOk : reply::kSetError);
    };
    // Mirrors SetCollectSign with the cancel replies; Uncollect is given no time.
    t["CancelCollectSign"] = [&ctx](const Params& p, const RequestInfo& r) {
        int64_t info = p.Number("InfoID", 1, kMaxId);
        int64_t member = MemberTokenParam(p);
        RequireSession(ctx, p, r, member);
        bool ok = ctx.social.Uncollect(member, info);
        return Reply::Encoded(ok ? reply::kSetCancelOk : reply::kSetCancelError);
    };
}

}  // namespace velkor::server
