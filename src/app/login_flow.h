#pragma once
// The login sequence without its windows: the checks before the login dialog closes (host
// probe rounds, the automatic update check), the login request and its reply words, the
// guest entry, and what the main window needs after a login (host copy, title, display flags).

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "app/host_selector.h"
#include "app/sleeper.h"
#include "model/display_flags.h"
#include "model/server_session.h"
#include "model/settings_store.h"
#include "net/transport.h"

namespace velkor {

namespace login_text {
// Captions of the login dialog.
inline constexpr std::string_view kIdle = "用户登录";
inline constexpr std::string_view kAutoPending = "正在登录...";
inline constexpr std::string_view kChecking = "检测登录信息...";
inline constexpr std::string_view kProbing = "正在检测网络...";
inline constexpr std::string_view kProbeFailed = "连接网络失败...";
inline constexpr std::string_view kCheckingVersion = "正在检测新版本...";
inline constexpr std::string_view kLoggingIn = "正在登录...";
// Notices.
inline constexpr std::string_view kNetworkFailed = "网络连接失败,请检查网络是否正常!";
inline constexpr std::string_view kLoginFailed = "     登录失败,请检查网络是否连接正常!     ";
inline constexpr std::string_view kNotGoInSign =
    "对不起，该登录帐号并不存在或者您的帐号还没开通，请先注册后重新登录！";
inline constexpr std::string_view kUserOrPassError = "      用户名错误或者此用户名不存在!      ";
inline constexpr std::string_view kPassError = "      密码错误!      ";
inline constexpr std::string_view kEmptyPhone = "     会员电话号码为空,请修改资料后重新登录!     ";
// The session was lost and logging in again by itself was refused (reason: that login's
// notice): said once, before the login dialog is offered.
std::string SessionLostNotice(std::string_view reason);
// Used in the title when the server gives no name or contact.
inline constexpr std::string_view kBuiltInTitle = "Velkor　www.velkor.example";
inline constexpr std::string_view kBuiltInContact = "400-000-0000";
}  // namespace login_text

inline constexpr int kLoginAttempts = 11;
inline constexpr int kLoginRetryPauseMs = 10;
inline constexpr int kProbeRounds = 3;
inline constexpr int kProbeRoundPauseMs = 1000;
inline constexpr int kHostCopyTries = 3;
inline constexpr int kHostCopyPauseMs = 500;

// The retry counts above are for replies that come back quickly ("Error", an empty reply). A
// peer that accepts and never answers would multiply them by the request time-out (minutes):
// the whole probe and the whole login are bounded by these.
inline constexpr std::chrono::milliseconds kProbeDeadline{20000};
inline constexpr std::chrono::milliseconds kLoginDeadline{30000};
// The automatic update check's question for the newest version. A download that an offer
// starts is bounded by the transfer's own limits (it ends when no byte comes for 30 s).
inline constexpr std::chrono::milliseconds kUpdateCheckDeadline{10000};

using CaptionSink = std::function<void(std::string_view caption)>;
// True when a run must end now (the program is closing, or the run's deadline passed).
using StopCheck = std::function<bool()>;

// Ends a run of requests at its deadline: from then on Expired() is true, so no new attempt
// starts, and abortInFlight cuts the request in flight short (again every 100 ms, so that a
// request that started at that very moment ends too). Destroying it ends the watch.
class RunDeadline {
  public:
    RunDeadline(std::chrono::milliseconds limit, std::function<void()> abortInFlight);
    ~RunDeadline();
    RunDeadline(const RunDeadline&) = delete;
    RunDeadline& operator=(const RunDeadline&) = delete;
    bool Expired() const { return expired_.load(); }

  private:
    StoppablePause pause_;
    std::atomic<bool> expired_{false};
    std::thread watch_;
};

// A transport whose every request ends at the limit: abortInFlight cuts it short, and it fails
// as "Error".
class BoundedTransport : public Transport {
  public:
    BoundedTransport(Transport& inner, std::chrono::milliseconds limit,
                     std::function<void()> abortInFlight)
        : inner_(inner), limit_(limit), abort_(std::move(abortInFlight)) {}
    std::string Request(std::string_view verb, std::string_view host, std::string_view path,
                        ReplyMode mode = ReplyMode::Decoded) override {
        RunDeadline deadline(limit_, abort_);
        return inner_.Request(verb, host, path, mode);
    }
    bool Closed() const override { return inner_.Closed(); }

  private:
    Transport& inner_;
    std::chrono::milliseconds limit_;
    std::function<void()> abort_;
};

enum class LoginCheck {
    Ready,          // the dialog may close with OK
    NetworkFailed,  // no host answered in three rounds or before the deadline: kNetworkFailed
    NoNetwork,      // no local network: the program ends with its message (shown once)
    UpdateStarted,  // the updater runs; the client must end now
    Stopped,        // the program is closing: nothing more to do
};

struct ProbeLimit {
    std::chrono::milliseconds deadline = kProbeDeadline;
    std::function<void()> abortInFlight;  // cuts the probe in flight short
    StopCheck quitting;                   // the program is closing
};

// What the login dialog does after validation: probe rounds (within the limit's deadline),
// then the update check. checkUpdate returns true when an update was handed to the updater.
LoginCheck RunLoginChecks(HostSelector& hosts, Sleeper& sleeper, const CaptionSink& caption,
                          const std::function<bool()>& checkUpdate, const ProbeLimit& limit = {});

std::string LoginRequestPath(std::string_view userName, std::string_view password);

struct LoginResult {
    bool ok = false;
    std::string message;  // the notice to show when !ok
};

// Sends the login request for the session's credentials (11 attempts 10 ms apart on "Error"
// or an empty reply) and fills the session from the reply. stop, checked before every
// attempt, ends the attempts at once (a quit, the login's deadline): the login has failed.
LoginResult Login(Transport& transport, const std::string& host, ServerSession& session,
                  Sleeper& sleeper, const StopCheck& stop = {});

// The entry without an account: no request, fixed guest values.
void EnterAsGuest(ServerSession& session);

// The session's host copy: the current host, copied again (500 ms apart, three copies at
// most) while it reads "Error".
std::string CopySessionHost(const std::function<std::string()>& currentHost, Sleeper& sleeper);

// "%s　客服电话：%s" with the server's name and contact, or the built-in texts.
std::string MainWindowTitle(const ServerSession& session);

}  // namespace velkor
