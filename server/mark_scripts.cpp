// Deal and delete marks as lists (GetDelInfo.asp, GetSuccessInfo.asp) and the collection
// marks of GetCollectInfo.asp.

#include "board_scripts.h"
#include "wire/protocol.h"
#include "wire_format.h"

namespace velkor::server {
namespace {

// The oldest `limit` marks after `afterId`, listed newest first: the first id of the reply is
// the client's next maxid, so a backlog larger than one reply comes over the following polls
// instead of the older part being skipped.
std::vector<Mark> OldestMarksAfter(Database& db, MarkKind kind, int64_t afterId, int limit) {
    return db.Read([&](Connection& conn) {
        Statement st = conn.Prepare(
            "SELECT id, info_id FROM (SELECT id, info_id FROM marks WHERE kind = ? AND id > ? "
            "ORDER BY id LIMIT ?) ORDER BY id DESC");
        st.BindAll(kind == MarkKind::Deleted ? "del" : "deal", afterId, int64_t{limit});
        std::vector<Mark> out;
        while (st.Step()) out.push_back({st.Int(0), st.Int(1)});
        return out;
    });
}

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
        auto id = ParseDecimal(text);
        if (!id || *id < 0) throw BadRequest("parameter is not a number: maxid");
        return Reply::Encoded(MarkList(OldestMarksAfter(ctx.db, kind, *id, kMarkLimit)), true);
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
    t["SetCollectSign"] = [&ctx](const Params& p, const RequestInfo& r) {
        int64_t info = p.Number("InfoID", 1, kMaxId);
        bool ok = ctx.social.Collect(MemberTokenParam(p), info, r.now);
        return Reply::Encoded(ok ? reply::kSetOk : reply::kSetError);
    };
    t["CancelCollectSign"] = [&ctx](const Params& p, const RequestInfo&) {
        int64_t info = p.Number("InfoID", 1, kMaxId);
        bool ok = ctx.social.Uncollect(MemberTokenParam(p), info);
        return Reply::Encoded(ok ? reply::kSetCancelOk : reply::kSetCancelError);
    };
}

}  // namespace velkor::server
