// The list scripts: GetInfo.asp (by region), GetSearchInfo.asp (by keywords, and the search
// window's region plus keywords), GetInfoByID.asp (by publisher), GetCollectInfo.asp
// (collected), and the national count GetNums.asp.

#include "board_scripts.h"
#include "wire/protocol.h"
#include "wire_format.h"

namespace velkor::server {
namespace {

constexpr size_t kMaxSelectionBytes = 1024;  // a region selection or keyword list
constexpr size_t kMaxSelectionNames = 64;
constexpr int64_t kMaxRow = 1'000'000'000;

// A comma list of at most kMaxSelectionNames names.
std::vector<std::string> SplitNames(const std::string& text) {
    std::vector<std::string> names = SplitListNames(text);
    if (names.size() > kMaxSelectionNames) throw BadRequest("too many names in selection");
    return names;
}

void ApplyCode(const std::string& code, const RegionData& regions, ListQuery& q) {
    AddListPlaces(q, SplitNames(code),
                  [&regions](std::string_view name) { return regions.PrefecturesOf(name); });
}

void ApplyKeywords(const std::string& keywords, ListQuery& q) {
    AddListKeywords(q, SplitNames(keywords));
}

int TypeParam(const Params& p, bool required) {
    int64_t type =
        required ? p.Number("inType", 0, kAllTypes) : p.Number("inType", 0, kAllTypes, kAllTypes);
    if (type > 2 && type != kAllTypes) throw BadRequest("parameter out of range: inType");
    return static_cast<int>(type);
}

std::optional<int64_t> MaxIdParam(const Params& p) {
    std::string text = p.Text("maxid", 20);
    if (text.empty()) return std::nullopt;
    auto id = ParseDecimal(text);
    if (!id || *id < 0) throw BadRequest("parameter is not a number: maxid");
    return id;
}

// A list reply changes only with the notices on that list. A collection also changes with
// marks on any of its notices, which the rule cannot tell: any change counts.
Reply Scoped(Reply reply, const ListQuery& q) {
    if (!q.collector) {
        reply.changedBy = [q](const Notice& n) { return Matches(q, n); };
        reply.changeList = "list:" + ListKey(q);
    }
    return reply;
}

// The list actions shared by the four list scripts; `makeQuery` reads the script's selector.
ActionTable ListActions(BoardContext& ctx,
                        std::function<ListQuery(const Params&, bool typeRequired)> makeQuery) {
    ActionTable t;
    t["GetTopDatas"] = [&ctx, makeQuery](const Params& p, const RequestInfo&) {
        ListQuery q = makeQuery(p, true);
        NoticePage page = ctx.notices.FirstPage(q, kPageSize);
        return Scoped(Reply::Encoded(NoticeListWithCount(page.total, page.notices), true), q);
    };
    t["GetNewDatas"] = [&ctx, makeQuery](const Params& p, const RequestInfo&) {
        auto after = MaxIdParam(p);
        ListQuery q = makeQuery(p, true);
        return Scoped(
            Reply::Encoded(NoticeList(ctx.notices.NewerThan(q, after, kNewDataLimit)), true), q);
    };
    t["GetCurDatas"] = [&ctx, makeQuery](const Params& p, const RequestInfo&) {
        int64_t start = p.Number("StartNum", 0, kMaxRow);
        int64_t total = p.Number("TotalNum", 0, kMaxRow);
        ListQuery q = makeQuery(p, false);
        return Scoped(
            Reply::Encoded(NoticeList(ctx.notices.PageAt(q, start, total, kPageSize)), true), q);
    };
    return t;
}

}  // namespace

void AddListScripts(Router& router, BoardContext& ctx) {
    ActionTable byRegion = ListActions(ctx, [&ctx](const Params& p, bool) {
        ListQuery q;
        ApplyCode(p.Text("Code", kMaxSelectionBytes), ctx.regions, q);
        q.type = TypeParam(p, true);
        return q;
    });
    byRegion["GetInfoID"] = [&ctx](const Params& p, const RequestInfo&) {
        int64_t member = p.Number("Msg_Flag", 1, kMaxId);
        Reply reply = Reply::Encoded(std::to_string(ctx.notices.LatestNoticeOf(member)), true);
        reply.changedBy = [member](const Notice& n) { return n.flag == member; };
        reply.changeList = "latest:" + std::to_string(member);
        return reply;
    };
    router.AddActions(script::kGetInfo, std::move(byRegion));

    // The board's keyword lists send KeyWords only; the search window adds Code and leaves
    // inType out of its page requests.
    router.AddActions(script::kGetSearchInfo,
                      ListActions(ctx, [&ctx](const Params& p, bool typeRequired) {
                          ListQuery q;
                          ApplyCode(p.Text("Code", kMaxSelectionBytes, ""), ctx.regions, q);
                          ApplyKeywords(p.Text("KeyWords", kMaxSelectionBytes), q);
                          q.type = TypeParam(p, typeRequired);
                          return q;
                      }));

    router.AddActions(script::kGetInfoById, ListActions(ctx, [](const Params& p, bool) {
                          ListQuery q;
                          q.publisher = p.Number("Msg_Flag", 0, kMaxId);
                          return q;
                      }));

    ActionTable collected = ListActions(ctx, [](const Params& p, bool) {
        ListQuery q;
        q.collector = MemberTokenParam(p);
        return q;
    });
    // A member's collection is read with that member's session only.
    for (auto& [name, list] : collected) {
        list = [&ctx, list = std::move(list)](const Params& p, const RequestInfo& r) {
            RequireSession(ctx, p, r, MemberTokenParam(p));
            Reply reply = list(p, r);
            reply.cacheable = false;  // a member's own list is never kept for anybody
            return reply;
        };
    }
    AddCollectActions(collected, ctx);
    router.AddActions(script::kGetCollectInfo, std::move(collected));

    router.Add(script::kGetNums, [&ctx](const Params&, const RequestInfo& r) {
        BoardCounts c = ctx.notices.Counts(r.now, kOnlineWindowSeconds);
        return Reply::Encoded(NumsReply(c.live, c.today, c.online));
    });
}

int64_t MemberTokenParam(const Params& p) {
    auto id = ParseMemberToken(p.Text("Msg_Flag", 24));
    if (!id) throw BadRequest("parameter is not a member token: Msg_Flag");
    return *id;
}

ListQuery ReadListQuery(BoardContext& ctx, const Params& p, std::string_view suffix) {
    const std::string tag(suffix);
    ListQuery q;
    ApplyCode(p.Text("Code" + tag, kMaxSelectionBytes, ""), ctx.regions, q);
    std::string keywords = p.Text("KeyWords" + tag, kMaxSelectionBytes, "");
    if (!keywords.empty()) ApplyKeywords(keywords, q);
    int64_t type = p.Number("inType" + tag, 0, kAllTypes, kAllTypes);
    if (type > 2 && type != kAllTypes) throw BadRequest("parameter out of range: inType" + tag);
    q.type = static_cast<int>(type);
    return q;
}

}  // namespace velkor::server
