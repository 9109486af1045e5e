#pragma once
// The login sequence without its windows: the checks before the login dialog closes (host
// probe rounds, the automatic update check), the login request and its reply words, the
// guest entry, and what the main window needs after a login (host copy, title, display flags).

#include <functional>
#include <string>
#include <string_view>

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
// Notices.
inline constexpr std::string_view kNetworkFailed = "网络连接失败,请检查网络是否正常!";
inline constexpr std::string_view kLoginFailed = "     登录失败,请检查网络是否连接正常!     ";
inline constexpr std::string_view kNotGoInSign =
    "对不起，该登录帐号并不存在或者您的帐号还没开通，请先注册后重新登录！";
inline constexpr std::string_view kUserOrPassError = "      用户名错误或者此用户名不存在!      ";
inline constexpr std::string_view kPassError = "      密码错误!      ";
inline constexpr std::string_view kEmptyPhone = "     会员电话号码为空,请修改资料后重新登录!     ";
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

using CaptionSink = std::function<void(std::string_view caption)>;

enum class LoginCheck {
    Ready,          // the dialog may close with OK
    NetworkFailed,  // no host answered in three rounds: show kNetworkFailed
    UpdateStarted,  // the updater runs; the client must end now
};

// What the login dialog does after validation: probe rounds, then the update check.
// checkUpdate returns true when an update was handed to the updater.
LoginCheck RunLoginChecks(HostSelector& hosts, Sleeper& sleeper, const CaptionSink& caption,
                          const std::function<bool()>& checkUpdate);

std::string LoginRequestPath(std::string_view userName, std::string_view password);

struct LoginResult {
    bool ok = false;
    std::string message;  // the notice to show when !ok
};

// Sends the login request for the session's credentials (11 attempts 10 ms apart on "Error"
// or an empty reply) and fills the session from the reply.
LoginResult Login(Transport& transport, const std::string& host, ServerSession& session,
                  Sleeper& sleeper);

// The entry without an account: no request, fixed guest values.
void EnterAsGuest(ServerSession& session);

// The session's host copy: the current host, copied again (500 ms apart, three copies at
// most) while it reads "Error".
std::string CopySessionHost(const std::function<std::string()>& currentHost, Sleeper& sleeper);

// "%s　客服电话：%s" with the server's name and contact, or the built-in texts.
std::string MainWindowTitle(const ServerSession& session);

}  // namespace velkor
