// deal, delete, collect and uncollect: one request on one notice.

#include <ostream>

#include "cli/commands.h"
#include "cli/local_history.h"
#include "publish/status_marks.h"
#include "wire/protocol.h"

namespace velkor::cli {

int RunMark(const CommandArgs& args, CliContext& c) {
    const std::string& cmd = args.command;
    long long id = 0;
    // The id is checked before the session is loaded, so a bad id is a usage error even when
    // nobody is logged in.
    if (!ParseNoticeId(args.arguments[0], id)) {
        c.err << c.Tr("ID is a notice number\n", "ID 应为信息编号\n");
        return kExitUsage;
    }
    std::optional<StoredSession> stored = RequireSession(c);
    if (!stored) return kExitUsage;
    const ServerSession& s = stored->session;
    const std::string infoId = std::to_string(id);
    // Any command other than deal, delete and collect builds the cancel-collection request.
    MarkRequest request = cmd == "deal"     ? DealRequest(infoId, s.userId, s.sessionToken)
                          : cmd == "delete" ? DeleteRequest(infoId, s.userId, s.sessionToken)
                          : cmd == "collect"
                              ? CollectRequest(infoId, s.userId, s.sessionToken)
                              : CancelCollectRequest(infoId, s.userId, s.sessionToken);
    const std::string reply = c.transport.Request(request.verb, s.host, request.path);
    // A missing answer or an ended session stops here with its own code; every other reply is read
    // below.
    if (int code = ReportFailure(c, reply)) return code;

    if (cmd == "deal" || cmd == "delete") {
        // For deal and delete only reply::kSetOk counts; any other reply text is shown inside the
        // refusal.
        if (reply != reply::kSetOk) {
            c.err << c.Tr("refused: only your own notices can be marked (",
                          "被拒绝：只能标记自己的信息（")
                  << reply << c.Tr(")\n", "）\n");
            return kExitRefused;
        }
        // The local history follows, as in the desktop client.
        LocalHistory history(c.dataDir);
        // The local history changes only after the server agreed. If the database cannot be
        // opened, the command still succeeds.
        if (history.Open()) {
            if (cmd == "deal")
                history.Store().MarkPublishedSuccess(infoId);
            else
                history.Store().DeletePublishedByInfoId(infoId);
        }
        c.out << (cmd == "deal" ? c.Tr("dealt ", "已成交 ") : c.Tr("deleted ", "已删除 ")) << id
              << '\n';
        return kExitOk;
    }
    // A Failed result, and any reply that maps to no listed outcome, falls through to the
    // unexpected-reply message.
    switch (ReadCollectReply(reply)) {
        case CollectReply::Added:
            c.out << c.Tr("collected ", "已收藏 ") << id << '\n';
            return kExitOk;
        case CollectReply::Removed:
            c.out << c.Tr("removed from the collection ", "已取消收藏 ") << id << '\n';
            return kExitOk;
        case CollectReply::AlreadyCollected:
            c.err << c.Tr("already collected ", "已经收藏过 ") << id << '\n';
            return kExitRefused;
        case CollectReply::NotRemoved:
            c.err << c.Tr("not in the collection ", "不在收藏中 ") << id << '\n';
            return kExitRefused;
        case CollectReply::Failed:
            break;
    }
    c.err << c.Tr("unexpected reply: ", "意外的回复：") << reply << '\n';
    return kExitRefused;
}

}  // namespace velkor::cli
