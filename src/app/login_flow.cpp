/*
 * Runs the login steps that need no window. RunLoginChecks probes the hosts in up to kProbeRounds
 * rounds under a RunDeadline, then asks checkUpdate. Login sends the POST again on "Error" or an
 * empty reply, and turns reply words or the parsed field list into a LoginResult. RunDeadline owns
 * a watcher thread that waits on its StoppablePause until the limit passes. After that it keeps
 * calling the abort hook until the destructor stops the pause and joins the thread. The remaining
 * functions fill a guest session, copy the host with retries and build the main window title.
 */
#include "app/login_flow.h"

#include "wire/protocol.h"
#include "wire/url_encoding.h"

namespace velkor {

std::string login_text::SessionLostNotice(std::string_view reason) {
    // The login notices carry blanks for their centred box: not here.
    while (!reason.empty() && reason.front() == ' ') reason.remove_prefix(1);
    while (!reason.empty() && reason.back() == ' ') reason.remove_suffix(1);
    return "登录已失效,自动重新登录未成功:\n\n" + std::string(reason) + "\n\n请输入密码重新登录。";
}

// The thread uses this->pause_ and this->expired_, which are declared before watch_, so both exist
// before the thread starts. A Pause that ends early (the destructor's RequestStop) leaves
// Expired() false.
RunDeadline::RunDeadline(std::chrono::milliseconds limit, std::function<void()> abortInFlight)
    : watch_([this, limit, abort = std::move(abortInFlight)] {
          if (!pause_.Pause(limit)) return;
          expired_ = true;
          // A do-while, so abort runs at least once when the limit passes. It then runs every 100
          // ms for as long as the pause keeps timing out, until the watch is stopped.
          do {
              if (abort) abort();
          } while (pause_.Pause(std::chrono::milliseconds(100)));
      }) {}

RunDeadline::~RunDeadline() {
    // Stopping before joining matters: after expiry the loop never ends by itself, so join would
    // wait forever.
    pause_.RequestStop();
    watch_.join();
}

LoginCheck RunLoginChecks(HostSelector& hosts, Sleeper& sleeper, const CaptionSink& caption,
                          const std::function<bool()>& checkUpdate, const ProbeLimit& limit) {
    // An empty quitting function counts as "not quitting".
    auto quitting = [&] { return limit.quitting && limit.quitting(); };
    bool found = false;
    {
        // The deadline covers the probe only: the update check that follows has its own.
        RunDeadline deadline(limit.deadline, limit.abortInFlight);
        auto stop = [&] { return quitting() || deadline.Expired(); };
        caption(login_text::kProbing);
        found = hosts.SelectServerHost(stop);
        // Round 1 is the SelectServerHost call above, so with kProbeRounds = 3 there are at most
        // three selections of up to two probes each. Between rounds the caption shows the failure
        // for 1000 ms, then "probing" for another 1000 ms.
        for (int round = 2; !found && round <= kProbeRounds; ++round) {
            // After no network is found every later probe fails at once, so another round would
            // only delay the result.
            if (stop() || hosts.NoNetwork()) break;
            caption(login_text::kProbeFailed);
            sleeper.SleepMs(kProbeRoundPauseMs);
            if (stop()) break;
            caption(login_text::kProbing);
            sleeper.SleepMs(kProbeRoundPauseMs);
            found = hosts.SelectServerHost(stop);
        }
    }
    // The order matters: a close is not reported as a network failure, and NoNetwork is tested
    // before !found because found is false then too.
    if (quitting()) return LoginCheck::Stopped;
    if (hosts.NoNetwork()) return LoginCheck::NoNetwork;
    if (!found) return LoginCheck::NetworkFailed;
    caption(login_text::kCheckingVersion);
    // This call is outside the deadline block, so the probe's deadline no longer applies.
    if (checkUpdate && checkUpdate()) return LoginCheck::UpdateStarted;
    return LoginCheck::Ready;
}

std::string LoginRequestPath(std::string_view userName, std::string_view password) {
    return std::string(script::kLogin) +
           "?action=Login_Client&loginSign=0&username=" + UrlEncode(userName) +
           "&password=" + UrlEncode(password);
}

LoginResult Login(Transport& transport, const std::string& host, ServerSession& session,
                  Sleeper& sleeper, const StopCheck& stop) {
    // The path is built once and sent unchanged on every attempt.
    const std::string path = LoginRequestPath(session.userName, session.password);
    std::string reply;
    // With kLoginAttempts = 11 there are at most ten 10 ms pauses. No pause follows the last
    // attempt, and none follows a stop.
    for (int attempt = 1; attempt <= kLoginAttempts; ++attempt) {
        if (stop && stop()) {
            // Any earlier reply was "Error" or empty, because anything else breaks the loop.
            // Clearing it makes a stopped run end as kLoginFailed.
            reply.clear();
            break;
        }
        reply = transport.Request("POST", host, path);
        if (reply != kErrorReply && !reply.empty()) break;
        if (attempt < kLoginAttempts && !(stop && stop())) sleeper.SleepMs(kLoginRetryPauseMs);
    }
    // The fixed reply words are matched before the reply is parsed as a field list.
    if (reply == kErrorReply || reply.empty())
        return {false, std::string(login_text::kLoginFailed)};
    if (reply == "NotGoInSign") return {false, std::string(login_text::kNotGoInSign)};
    if (reply == "UserOrPassError") return {false, std::string(login_text::kUserOrPassError)};
    if (reply == "PassError") return {false, std::string(login_text::kPassError)};
    // ParseLoginReply clears the session's member fields first, even when it then fails.
    switch (ParseLoginReply(reply, session)) {
        case LoginReplyParse::Ok:
            return {true, {}};
        case LoginReplyParse::EmptyPhone:
            return {false, std::string(login_text::kEmptyPhone)};
        case LoginReplyParse::NoSeparator:
            // Neither a reply word nor a field list: not a member record.
            return {false, std::string(login_text::kLoginFailed)};
    }
    // Reached only for an enum value outside the three cases.
    return {false, std::string(login_text::kLoginFailed)};
}

void EnterAsGuest(ServerSession& session) {
    // ClearMemberFields keeps isGuest as it was, so the flag is set only after the clear.
    session.ClearMemberFields();
    session.isGuest = true;
    session.city = "深圳";
    session.province = "广东省";
}

std::string CopySessionHost(const std::function<std::string()>& currentHost, Sleeper& sleeper) {
    std::string host = currentHost();
    // The first copy is taken above, so kHostCopyTries = 3 means three reads and at most two 500
    // ms pauses. If all three read "Error", "Error" is returned.
    for (int copy = 2; host == kErrorReply && copy <= kHostCopyTries; ++copy) {
        sleeper.SleepMs(kHostCopyPauseMs);
        host = currentHost();
    }
    return host;
}

std::string MainWindowTitle(const ServerSession& session) {
    std::string name =
        session.titleName.empty() ? std::string(login_text::kBuiltInTitle) : session.titleName;
    std::string contact = session.titleContact.empty() ? std::string(login_text::kBuiltInContact)
                                                       : session.titleContact;
    return name + "　客服电话：" + contact;
}

}  // namespace velkor
