#pragma once
// One-to-one chat: who a window talks to, the incoming senders and messages, the rules a
// line must pass before it is sent, and the texts the conversation shows.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

struct ChatPartner {
    std::string name;  // company or contact name as the list shows it
    std::string qq;
    std::string netPhone;
    std::string userId;  // decimal
};

// "%s(%s)" of name and id: at most one window per key.
std::string ChatKey(const ChatPartner& partner);

enum class ChatOpen { Nothing, Self, Open };
// An empty or "0" partner id opens nothing; the member's own id is refused.
ChatOpen CheckChatPartner(std::string_view partnerId, std::int64_t ownId);

// AutoGetSendInfo: records of name, QQ, net phone and id (the id runs to the end).
std::vector<ChatPartner> ParseSenders(std::string_view reply);

struct ChatMessages {
    std::vector<std::string> texts;  // line breaks back as CR LF
    bool complete = false;           // the reply held the record separator
};
// GetMsgInfo: records of three fields; the third (to the end) is the text.
ChatMessages ParseMessages(std::string_view reply);

// Senders whose lines wait while enough chat windows are open already: each once, in the
// order they first wrote, with how many checks found them waiting. Bounded, so a flood of
// senders costs a list, not memory without end.
class WaitingSenders {
  public:
    static constexpr size_t kMaxEntries = 500;
    struct Entry {
        ChatPartner partner;
        int reports = 0;
    };
    // Counts the sender again, or adds it (while there is room).
    void Report(const ChatPartner& partner);
    // Takes the sender with this key out (its window opened); false when it was not listed.
    bool Remove(const std::string& key);
    const std::vector<Entry>& Entries() const { return entries_; }
    // "name(id)  N 次" for the list the member opens chats from.
    static std::string EntryText(const Entry& entry);

  private:
    std::vector<Entry> entries_;
};

// "1" online; anything else ("0", "Error", empty) offline.
bool ReadOnline(std::string_view reply);

inline constexpr size_t kChatMaxChars = 100;
enum class ChatTextCheck { Ok, Empty, TooLong };
// Empty, or exactly one line break, is empty; more than 100 characters (a byte below 0x80
// counts one, a GBK double-byte character one) is too long.
ChatTextCheck CheckChatText(std::string_view text);
std::string_view ChatTextMessage(ChatTextCheck check);

// CR LF (and a lone LF, as the input box gives it) to "<br>", and back to CR LF.
std::string ToChatWire(std::string_view text);
std::string FromChatWire(std::string_view body);

namespace chat_text {
inline constexpr std::string_view kEmpty = "发送内容不能为空，\n请重新输入！";
inline constexpr std::string_view kTooLong = "发送内容太长，\n请重新输入！\n发送内容应小于100个字";
inline constexpr std::string_view kPartnerOffline =
    "　该好友不在线，无法与其进行＂网内聊天＂，您可以用＂QQ聊天＂或＂网络电话＂与其进行联系。";
inline constexpr std::string_view kSendTip = "按 Alt+1 键发送消息，按 Enter 键换行。";
// "%s" is the text as sent (its "<br>" form).
std::string SendFailedLine(std::string_view wireText);
std::string WindowTitle(const ChatPartner& partner);
}  // namespace chat_text

}  // namespace velkor
