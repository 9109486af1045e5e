#pragma once
// Sending one notice: the publishing gate, the request with its retries, the reply words and
// their messages, and after "AddOK" the new id, the server's form of the text and the board
// record of the member's own notice. Values in, values out: the screens show the messages,
// write the local row and register the resend.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "model/info_record.h"
#include "model/server_session.h"
#include "net/transport.h"
#include "publish/publish_record.h"

namespace velkor {

namespace publish_text {
// "%d" is the whole interval in seconds.
inline constexpr std::string_view kGateClosed = "您刚刚发布完信息,请 %d 秒后发布!";
inline constexpr std::string_view kSendFailed = "信息发送失败,请检查网络是否正常或与网管中心联系!";
inline constexpr std::string_view kDuplicate =
    "      相同信息不能重复发布    \n\n       请更改发布信息的内容!     ";
inline constexpr std::string_view kQuotaFull =
    "您今天发布的信息条数已经达到规定要求\n\n如果想增加发布的信息条数,请与管理员联系!";
// The server refused the notice for the member's rights (a type the member may not publish,
// an inactive account, another member's name).
inline constexpr std::string_view kDenied =
    "对不起,服务器拒绝了这条信息:您没有发布这类信息的权限,\n\n请与管理员联系!";
}  // namespace publish_text

// Publishing is allowed again publishInterval seconds after the last interactive send that
// published a notice. A deadline rather than a thread that reopens it: nothing to stop at
// exit.
class PublishGate {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit PublishGate(Clock now = [] { return std::chrono::steady_clock::now(); });

    // Open: closes the gate for intervalSeconds (when above 0) and returns true. Closed:
    // false. An interval of 0 or less never closes it.
    bool TryPass(int intervalSeconds);
    // The send that last passed published nothing: the gate is as it was before it.
    void GiveBack();

  private:
    Clock now_;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point openAt_{};
    std::chrono::steady_clock::time_point openedBefore_{};
};

// "/vexor/client/SetInfo.asp?action=Client_AddInfo&..." for the record and the member.
std::string PublishRequestPath(const PublishRecord& record, const ServerSession& session);

enum class PublishOutcome {
    Accepted,    // "AddOK": the follow-up ran
    OtherReply,  // a reply that is no failure word: an interactive send counts as published
    Failed,      // "Error" on every attempt
    Duplicate,   // "AddError"
    QuotaFull,   // "AddFull"
    Denied,      // "AddDeny"
    GateClosed,  // not sent
};

struct PublishResult {
    PublishOutcome outcome = PublishOutcome::Failed;
    std::string message;  // for the interactive send; empty when nothing is to be shown
    std::string reply;    // the server's reply word as it came
    // After "AddOK": the server's id of the notice (the reply text as it came), the text to
    // send again (the server's form), and the record for the board.
    std::string infoId;
    std::string resendText;
    InfoRecord boardRecord;

    // Whether the caller's send counts as done (the dialog closes, the slot counts down).
    bool Published() const {
        return outcome == PublishOutcome::Accepted || outcome == PublishOutcome::OtherReply;
    }
};

struct PublishContext {
    Transport& transport;
    std::string host;
    const ServerSession& session;
    // Pauses between attempts; returns false when the program is closing (no more tries).
    std::function<bool(int ms)> pause;
    // The local time, "2012-3-7 9:05:02".
    std::function<std::string()> nowText;
};

inline constexpr int kPublishAttempts = 4;
inline constexpr int kPublishRetryPauseMs = 100;

// The interactive send: the gate, then the request and the follow-up, with a message for
// every refusal. A send that published nothing (no answer, a refusal) leaves the gate open.
PublishResult SendPublish(const PublishContext& context, const PublishRecord& record,
                          PublishGate& gate);

// The resend pass's send: no gate, no messages. Only "AddOK" is a repost; every other reply is
// reported as it is (a refusal keeps its outcome), so a refused repost is never counted.
PublishResult SendPublishSilent(const PublishContext& context, const PublishRecord& record);

// Why a repost was refused, for the resend window; empty for an accepted one.
std::string ResendRefusalText(const PublishResult& result);

}  // namespace velkor
