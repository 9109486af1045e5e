/*
 * Builds the publish request from a record and the member's session, sends it with retries, and
 * maps the reply word to an outcome and a message. After "AddOK", two follow-up GETs fetch the new
 * id and the server's form of the text, and the board record is filled from them. SendPublish
 * wraps this in PublishGate, which keeps a deadline under a mutex and is given back when nothing
 * was published. SendPublishSilent skips both the gate and the messages.
 */
#include "publish/publish_submission.h"

#include "net/request_paths.h"
#include "net/session_refusal.h"
#include "wire/protocol.h"
#include "wire/url_encoding.h"

namespace velkor {
namespace {

// Only the first "%d" is replaced; a pattern without one comes back unchanged.
std::string Formatted(std::string_view pattern, int value) {
    std::string text(pattern);
    size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(value));
    return text;
}

PublishResult Send(const PublishContext& c, const PublishRecord& record, bool interactive) {
    const std::string path = PublishRequestPath(record, c.session);
    std::string reply;
    // Only the "Error" reply is retried; any other reply ends the loop at once. With 4 attempts
    // there are at most three pauses of 100 ms, and none after the last try.
    for (int attempt = 1; attempt <= kPublishAttempts; ++attempt) {
        reply = c.transport.Request("POST", c.host, path);
        if (reply != reply::kError || attempt == kPublishAttempts) break;
        // Without a pause callback the retries run back to back. A pause that returns false stops
        // the loop, and the last "Error" is reported as Failed.
        if (c.pause && !c.pause(kPublishRetryPauseMs)) break;
    }

    PublishResult result;
    result.reply = reply;
    auto refuse = [&](PublishOutcome outcome, std::string_view message) {
        result.outcome = outcome;
        // The silent send keeps the outcome but leaves the message empty.
        if (interactive) result.message = message;
        return result;
    };
    if (reply == reply::kError) return refuse(PublishOutcome::Failed, publish_text::kSendFailed);
    if (reply == reply::kAddError)
        return refuse(PublishOutcome::Duplicate, publish_text::kDuplicate);
    if (reply == reply::kAddFull)
        return refuse(PublishOutcome::QuotaFull, publish_text::kQuotaFull);
    if (reply == reply::kAddDeny) return refuse(PublishOutcome::Denied, publish_text::kDenied);
    // This is checked after the fixed reply words, and a token refusal reports Denied with the
    // shared token message.
    if (IsTokenRefused(reply)) return refuse(PublishOutcome::Denied, kTokenRefusedMessage);
    if (reply != reply::kAddOk) {
        // An unknown reply carries no message, yet Published still counts it as done.
        result.outcome = PublishOutcome::OtherReply;
        return result;
    }

    result.outcome = PublishOutcome::Accepted;
    // Both follow-up replies are stored exactly as they come back.
    result.infoId = c.transport.Request("GET", c.host, OwnLatestIdPath(record.flag));
    result.resendText = c.transport.Request("GET", c.host, ServerFormPath(record.content));
    const ServerSession& s = c.session;
    InfoRecord& b = result.boardRecord;
    b.InfoID = result.infoId;
    b.Msg_Code = record.code;
    b.Msg_Type = record.type;
    b.Msg_Content = result.resendText;
    b.Msg_Tel = record.tel;
    b.Msg_Tel2 = record.tel2;
    b.Msg_MemGo = std::to_string(s.memGo);
    b.Msg_NetPhone = s.netPhone;
    b.Msg_QQ = s.qq;
    b.Msg_UserName = s.userName;
    b.Msg_Class = std::to_string(s.infoClass);
    b.Msg_Flag = record.flag;
    b.Msg_Company = s.company;
    b.DealtFlag = "0";
    b.DeletedFlag = "0";
    b.PublishTime = c.nowText ? c.nowText() : std::string();
    return result;
}

}  // namespace

PublishGate::PublishGate(Clock now) : now_(std::move(now)) {}

bool PublishGate::TryPass(int intervalSeconds) {
    if (intervalSeconds <= 0) return true;
    std::lock_guard lock(mutex_);
    const auto now = now_();
    // openAt_ starts at the clock's zero point, so a first call passes unless the clock reads
    // earlier than that.
    if (now < openAt_) return false;
    // Keeping the previous deadline lets GiveBack undo only this pass. Example: an interval of 30
    // at time 100 sets openAt_ to 130, and GiveBack restores the earlier value.
    openedBefore_ = openAt_;
    openAt_ = now + std::chrono::seconds(intervalSeconds);
    return true;
}

void PublishGate::GiveBack() {
    std::lock_guard lock(mutex_);
    // Only one step back is stored, so a second GiveBack without a TryPass in between restores the
    // same value.
    openAt_ = openedBefore_;
}

std::string PublishRequestPath(const PublishRecord& r, const ServerSession& s) {
    std::string path(script::kSetInfo);
    path += "?action=Client_AddInfo&InfoSign=0&AddSign=NewInfo";
    auto add = [&path](std::string_view name, std::string_view value) {
        path += '&';
        path += name;
        path += '=';
        path += value;
    };
    // Values the server takes as they are still go through the escaping: for digits it
    // changes nothing, and a stray "&" in a stored number cannot add a parameter.
    add("Msg_Code", UrlEncode(r.code));
    add("Msg_Type", UrlEncode(r.type));
    add("Msg_Content", UrlEncode(r.content));
    add("Msg_Tel", UrlEncode(r.tel));
    add("Msg_Tel2", UrlEncode(r.tel2));
    add("Msg_Flag", UrlEncode(r.flag));
    add("Msg_Company", UrlEncode(s.company));
    add("Msg_StartCity", UrlEncode(r.startCity));
    add("Msg_NetPhone", UrlEncode(s.netPhone));
    add("Msg_QQ", UrlEncode(s.qq));
    add("Msg_UserName", UrlEncode(s.userName));
    add("Msg_Class", std::to_string(s.infoClass));
    add("InfoNum", std::to_string(s.infoNum));
    add("Msg_OldID", UrlEncode(r.oldId));
    add("Msg_MemGo", std::to_string(s.memGo));
    return WithSessionToken(std::move(path), s.sessionToken);
}

PublishResult SendPublish(const PublishContext& context, const PublishRecord& record,
                          PublishGate& gate) {
    const int interval = context.session.publishInterval;
    if (!gate.TryPass(interval)) {
        PublishResult result;
        result.outcome = PublishOutcome::GateClosed;
        // Example: an interval of 30 gives "您刚刚发布完信息,请 30 秒后发布!".
        result.message = Formatted(publish_text::kGateClosed, interval);
        return result;
    }
    PublishResult result = Send(context, record, true);
    // The member waits out the interval only after a notice went up.
    if (!result.Published()) gate.GiveBack();
    return result;
}

PublishResult SendPublishSilent(const PublishContext& context, const PublishRecord& record) {
    return Send(context, record, false);
}

std::string ResendRefusalText(const PublishResult& result) {
    switch (result.outcome) {
        case PublishOutcome::Accepted:
            return {};
        case PublishOutcome::Duplicate:
            return "服务器拒绝：相同信息不能重复发布";
        case PublishOutcome::QuotaFull:
            return "服务器拒绝：今天发布的信息条数已满";
        case PublishOutcome::Denied:
            // Denied covers both AddDeny and a token refusal, and the saved reply tells the two
            // apart.
            return IsTokenRefused(result.reply) ? "服务器拒绝：登录已失效"
                                                : "服务器拒绝：没有发布这类信息的权限";
        case PublishOutcome::Failed:
            return "网络连接失败";
        case PublishOutcome::OtherReply:
        // These show the raw reply. A GateClosed result never comes from Send, so its reply is
        // empty here.
        case PublishOutcome::GateClosed:
            break;
    }
    return "服务器回复：" + result.reply;
}

}  // namespace velkor
