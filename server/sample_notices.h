#pragma once
// Notices as the demo members and the service desk would publish them: generated text with
// the contact lines a member's client composes.

#include <cstdint>
#include <string>

#include "board_types.h"
#include "notice_store.h"
#include "trade_text.h"

namespace velkor::server {

// "Tel:" phone, mobile and "网电:" net phone, as the composer writes its first line.
std::string TelLine(const Member& m);
// Company and contact name, as the composer writes its second line.
std::string SecondLine(const Member& m);

// A new notice of the member, ready for NoticeStore::Publish.
NoticeDraft MemberDraft(TradeText& text, const Member& m);
// The same notice as stored, for seeding without the publishing rules.
Notice MemberNotice(TradeText& text, const Member& m, int64_t at);
// A notice of the service desk (Msg_Flag 0) for a city.
Notice DeskNotice(TradeText& text, const std::string& city, int64_t at);

}  // namespace velkor::server
