// SetInfo.asp: publishing (Client_AddInfo) and the deal and delete marks of one's own
// notices; GetNewString.asp: the stored form of a text.

#include "board_scripts.h"
#include "wire/protocol.h"
#include "wire_format.h"

namespace velkor::server {
namespace {

constexpr int64_t kMaxInt32 = 2'147'483'647;

// Widths of the client's publish record (bytes, NUL included).
constexpr size_t kCodeWidth = 50, kStartCityWidth = 100, kContentWidth = 400, kTelWidth = 200,
                 kCompanyWidth = 100, kNetPhoneWidth = 50, kQqWidth = 30, kUserNameWidth = 21,
                 kOldIdWidth = 10;

std::string Field(const Params& p, const char* name, size_t width) {
    return WireSafe(p.Text(name, width - 1));
}

Reply AddInfo(BoardContext& ctx, const Params& p, const RequestInfo& r) {
    NoticeDraft d;
    d.code = NormalizeNoticeText(p.Text("Msg_Code", kCodeWidth - 1));
    d.type = static_cast<int>(p.Number("Msg_Type", 0, 2));
    d.content = NormalizeNoticeText(p.Text("Msg_Content", kContentWidth - 1));
    d.tel = Field(p, "Msg_Tel", kTelWidth);
    d.tel2 = Field(p, "Msg_Tel2", kTelWidth);
    d.memberId = p.Number("Msg_Flag", 1, kMaxId);
    d.company = Field(p, "Msg_Company", kCompanyWidth);
    d.startCity = NormalizeNoticeText(p.Text("Msg_StartCity", kStartCityWidth - 1));
    d.netPhone = Field(p, "Msg_NetPhone", kNetPhoneWidth);
    d.qq = Field(p, "Msg_QQ", kQqWidth);
    d.userName = p.Text("Msg_UserName", kUserNameWidth - 1);
    // Carried by every request; the member's own record decides class, quota and flag.
    p.Number("Msg_Class", 0, kMaxInt32);
    p.Number("InfoNum", 0, kMaxInt32);
    p.Number("Msg_MemGo", 0, kMaxInt32);
    // The old id may be whatever the client once got back; only a number names a notice.
    if (auto old = ParseDecimal(p.Text("Msg_OldID", kOldIdWidth - 1, "")); old && *old > 0) {
        d.oldId = *old;
    }
    if (d.code.empty()) throw BadRequest("empty parameter Msg_Code");
    if (d.content.empty()) throw BadRequest("empty parameter Msg_Content");
    if (d.tel.empty()) throw BadRequest("empty parameter Msg_Tel");
    // The clients drop a record whose second contact line is empty.
    if (d.tel2.empty()) d.tel2.assign(1, ' ');
    RequireSession(ctx, p, r, d.memberId);
    // The store refuses a name that is not the member's; an empty one names no one.
    if (d.userName.empty()) return Reply::Encoded(reply::kAddDeny);

    PublishResult result = ctx.notices.Publish(d, r.now);
    switch (result.outcome) {
        case PublishOutcome::Added:
            return Reply::Encoded(reply::kAddOk);
        case PublishOutcome::Duplicate:
            return Reply::Encoded(reply::kAddError);
        case PublishOutcome::QuotaFull:
            return Reply::Encoded(reply::kAddFull);
        case PublishOutcome::Denied:
            break;
    }
    return Reply::Encoded(reply::kAddDeny);
}

Script MarkAction(BoardContext& ctx, MarkKind kind) {
    return [&ctx, kind](const Params& p, const RequestInfo& r) {
        int64_t info = p.Number("thisid", 1, kMaxId);
        int64_t member = p.Number("Msg_Flag", 1, kMaxId);
        RequireSession(ctx, p, r, member);
        return Reply::Encoded(ctx.notices.SetMark(kind, info, member, r.now) ? reply::kSetOk
                                                                             : reply::kSetError);
    };
}

}  // namespace

void AddPublishScripts(Router& router, BoardContext& ctx) {
    router.AddActions(
        script::kSetInfo,
        {{"Client_AddInfo",
          [&ctx](const Params& p, const RequestInfo& r) { return AddInfo(ctx, p, r); }},
         {"SetSuccessInfoSign", MarkAction(ctx, MarkKind::Dealt)},
         {"SetDelInfoSign", MarkAction(ctx, MarkKind::Deleted)}});
    router.AddActions(script::kGetNewString, {{"GetNew", [](const Params& p, const RequestInfo&) {
                                                   return Reply::Encoded(NormalizeNoticeText(
                                                       p.Text("oldString", kContentWidth - 1)));
                                               }}});
}

}  // namespace velkor::server
