#pragma once
// The script families of the board, each registered on the router by its own file.

#include "board_context.h"
#include "script_router.h"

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

// Msg_Flag as the member token "B<id>E".
int64_t MemberTokenParam(const Params& p);

}  // namespace velkor::server
