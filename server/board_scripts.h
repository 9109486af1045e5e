#pragma once
// The script families of the board, each registered on the router by its own file.

#include "board_context.h"
#include "script_router.h"
#include "watch_hub.h"
#include "wire/protocol.h"

namespace velkor::server {

// GetInfo.asp, GetSearchInfo.asp, GetInfoByID.asp, GetCollectInfo.asp lists, GetNums.asp.
void AddListScripts(Router& router, BoardContext& ctx);
// SetCollectSign, CancelCollectSign (on GetCollectInfo.asp, beside its lists).
void AddCollectActions(ActionTable& table, BoardContext& ctx);
// SetInfo.asp (publish, deal and delete marks), GetNewString.asp.
void AddPublishScripts(Router& router, BoardContext& ctx);
// GetDelInfo.asp, GetSuccessInfo.asp.
void AddMarkScripts(Router& router, BoardContext& ctx);
// client_login.asp, Register.asp, UpdateVersion.asp and the update files.
void AddAccountScripts(Router& router, BoardContext& ctx);
// GetFrindInfo.asp, ChatInfo.asp.
void AddContactScripts(Router& router, BoardContext& ctx);
// checkhost.htm, the advertisement sign and the portal pages.
void AddPortalScripts(Router& router, BoardContext& ctx);
// GetMarket.asp: the market figures of a list.
void AddMarketScripts(Router& router, BoardContext& ctx);

// The list of a Code, KeyWords and inType (each name followed by `suffix`, all optional), as
// GetSearchInfo.asp reads them.
ListQuery ReadListQuery(BoardContext& ctx, const Params& p, std::string_view suffix);

// WatchBoard.asp: the lists, mark ids and chat a request watches (a chat watch needs the
// member's session), and the events already due for it ("list0:3456", "dealt:12", ...).
WatchRequest ReadWatchRequest(BoardContext& ctx, const Params& p, const RequestInfo& r);
// newestNotice: no notice has a larger id (lists seen up to it need no query).
std::vector<std::string> WatchNews(BoardContext& ctx, const WatchRequest& w, int64_t newestNotice);

// Msg_Flag as the member token "B<id>E".
int64_t MemberTokenParam(const Params& p);

// A member action refused because its session token is missing, unknown, expired or
// another member's; the front answers it with the reply word the client shows.
class TokenRefusal : public std::runtime_error {
  public:
    TokenRefusal() : std::runtime_error("session token refused") {}
};

// Throws TokenRefusal unless the request's session token belongs to `member`. Called after
// the action's own parameters were read, so malformed requests still get their 400.
void RequireSession(BoardContext& ctx, const Params& p, const RequestInfo& r, int64_t member);
// The member holding the request's session token; throws TokenRefusal when there is none.
int64_t SessionMember(BoardContext& ctx, const Params& p, const RequestInfo& r);

// Longest session token read from a request (the server issues 32 characters).
inline constexpr size_t kMaxSessionTokenBytes = 64;

}  // namespace velkor::server
