/*
 * Parses sender and message replies into records, keeps a bounded list of senders waiting for a
 * window, checks chat text, and builds the conversation's fixed lines. Outgoing and incoming text
 * share one wire form: ToChatWire turns line breaks into "<br>", and FromChatWire, which
 * ParseMessages applies to each message, turns them back into CR LF. WaitingSenders tells senders
 * apart only by ChatKey, so two partners with the same name and id count as one.
 */
#include "contacts/chat_rules.h"

#include "net/list_parser.h"
#include "wire/gbk.h"
#include "wire/protocol.h"

namespace velkor {
namespace {

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The next search starts after the inserted text, so a replacement that itself contains from
    // is not replaced again in a loop; e.g. in "a\r\nb" the search resumes just past the new
    // "<br>".
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

std::string ChatKey(const ChatPartner& partner) {
    return partner.name + "(" + partner.userId + ")";
}

ChatOpen CheckChatPartner(std::string_view partnerId, std::int64_t ownId) {
    if (partnerId.empty() || partnerId == "0") return ChatOpen::Nothing;
    // Compared as decimal text, so an id written with leading zeros is not taken as the member's
    // own.
    if (partnerId == std::to_string(ownId)) return ChatOpen::Self;
    return ChatOpen::Open;
}

std::vector<ChatPartner> ParseSenders(std::string_view reply) {
    std::vector<ChatPartner> senders;
    std::vector<std::string> f;
    for (std::string_view record : ReplyRecords(reply)) {
        // A record without four fields is skipped instead of failing the whole reply.
        if (!SplitRecordFields(record, 4, f)) continue;
        senders.push_back({f[0], f[1], f[2], f[3]});
    }
    return senders;
}

ChatMessages ParseMessages(std::string_view reply) {
    ChatMessages messages;
    // complete depends only on whether the separator appears anywhere, not on how many records
    // parsed.
    messages.complete = reply.find(kRecordSeparator) != std::string_view::npos;
    std::vector<std::string> f;
    for (std::string_view record : ReplyRecords(reply)) {
        if (!SplitRecordFields(record, 3, f)) continue;
        messages.texts.push_back(FromChatWire(f[2]));
    }
    return messages;
}

void WaitingSenders::Report(const ChatPartner& partner) {
    const std::string key = ChatKey(partner);
    for (Entry& entry : entries_) {
        if (ChatKey(entry.partner) == key) {
            ++entry.reports;
            return;
        }
    }
    // Once kMaxEntries senders are listed, new senders are dropped silently while listed ones keep
    // counting.
    if (entries_.size() < kMaxEntries) entries_.push_back({partner, 1});
}

bool WaitingSenders::Remove(const std::string& key) {
    return std::erase_if(entries_, [&](const Entry& e) { return ChatKey(e.partner) == key; }) > 0;
}

std::string WaitingSenders::EntryText(const Entry& entry) {
    return ChatKey(entry.partner) + "  " + std::to_string(entry.reports) + " 次";
}

bool ReadOnline(std::string_view reply) { return reply == "1"; }

ChatTextCheck CheckChatText(std::string_view text) {
    if (text.empty() || text == "\r\n" || text == "\n") return ChatTextCheck::Empty;
    if (GbkLength(text) > kChatMaxChars) return ChatTextCheck::TooLong;
    return ChatTextCheck::Ok;
}

std::string_view ChatTextMessage(ChatTextCheck check) {
    switch (check) {
        case ChatTextCheck::Empty:
            return chat_text::kEmpty;
        case ChatTextCheck::TooLong:
            return chat_text::kTooLong;
        case ChatTextCheck::Ok:
            break;
    }
    return {};
}

std::string ToChatWire(std::string_view text) {
    std::string body(text);
    // CR LF must be replaced before lone LF; the other order would leave a CR in front of each
    // "<br>".
    ReplaceAll(body, "\r\n", "<br>");
    ReplaceAll(body, "\n", "<br>");
    return body;
}

std::string FromChatWire(std::string_view body) {
    std::string text(body);
    // Every "<br>" becomes CR LF, including one the sender typed as text.
    ReplaceAll(text, "<br>", "\r\n");
    return text;
}

namespace chat_text {

std::string SendFailedLine(std::string_view wireText) {
    return "　您刚才发送的消息：＂" + std::string(wireText) + "＂没有发送成功(服务器超时)。　 ";
}

std::string WindowTitle(const ChatPartner& partner) { return "与 " + partner.name + " 聊天中"; }

}  // namespace chat_text

}  // namespace velkor
