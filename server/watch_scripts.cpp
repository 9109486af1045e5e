// WatchBoard.asp: what a watch request names, and what is new for it already. The request
// itself is held by the HTTP side (board_server.cpp) and woken by the watch hub.

#include "board_scripts.h"
#include "watch_hub.h"
#include "wire/protocol.h"

namespace velkor::server {
namespace {

// An id the client has seen; empty or missing: none.
std::optional<int64_t> SeenParam(const Params& p, const std::string& name) {
    std::string text = p.Text(name, 20, "");
    if (text.empty()) return std::nullopt;
    auto id = ParseDecimal(text);
    if (!id || *id < 0 || *id > kMaxId) throw BadRequest("parameter is not a number: " + name);
    return id;
}

}  // namespace

WatchRequest ReadWatchRequest(BoardContext& ctx, const Params& p, const RequestInfo& r) {
    WatchRequest w;
    for (int i = 0; i < kMaxWatchedLists; ++i) {
        const std::string tag = std::to_string(i);
        if (!p.Has("inType" + tag) && !p.Has("Code" + tag) && !p.Has("KeyWords" + tag)) continue;
        WatchRequest::List list;
        list.query = ReadListQuery(ctx, p, tag);
        list.seen = SeenParam(p, "maxid" + tag);
        w.lists.push_back(std::move(list));
    }
    if (p.Has("Code" + std::to_string(kMaxWatchedLists))) throw BadRequest("too many lists");
    w.dealtSeen = SeenParam(p, "DealMaxID");
    w.deletedSeen = SeenParam(p, "DelMaxID");
    if (p.Has("userid")) {
        int64_t member = p.Number("userid", 1, kMaxId);
        w.chatSeen = SeenParam(p, "ChatMaxID");
        RequireSession(ctx, p, r, member);
        w.member = member;
    }
    if (w.lists.empty() && !w.dealtSeen && !w.deletedSeen && w.member == 0) {
        throw BadRequest("nothing to watch");
    }
    return w;
}

std::vector<std::string> WatchNews(BoardContext& ctx, const WatchRequest& w, int64_t newestNotice) {
    std::vector<std::string> events;
    for (size_t i = 0; i < w.lists.size(); ++i) {
        const auto& list = w.lists[i];
        // A list the client has not loaded yet has nothing to catch up on.
        if (!list.seen || *list.seen >= newestNotice) continue;
        auto newer = ctx.notices.NewerThan(list.query, list.seen, kNewDataLimit);
        if (!newer.empty()) {
            events.push_back("list" + std::to_string(i) + ":" + std::to_string(newer.back().id));
        }
    }
    if (w.dealtSeen) {
        int64_t newest = ctx.notices.MaxMarkId(MarkKind::Dealt);
        if (newest > *w.dealtSeen) events.push_back("dealt:" + std::to_string(newest));
    }
    if (w.deletedSeen) {
        int64_t newest = ctx.notices.MaxMarkId(MarkKind::Deleted);
        if (newest > *w.deletedSeen) events.push_back("deleted:" + std::to_string(newest));
    }
    if (w.member != 0) {
        int64_t newest = ctx.social.NewestPendingMessage(w.member);
        if (newest > w.chatSeen.value_or(0)) events.push_back("chat:" + std::to_string(newest));
    }
    return events;
}

}  // namespace velkor::server
