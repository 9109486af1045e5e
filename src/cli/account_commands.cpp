// login and logout.

#include <istream>
#include <ostream>

#include "app/login_flow.h"
#include "app/sleeper.h"
#include "cli/commands.h"
#include "contacts/contact_requests.h"

namespace velkor::cli {
namespace {

// The login flow's notices, in the run's language, without their padding blanks.
std::string LoginMessage(const CliContext& c, const std::string& message) {
    // Each entry pairs a notice text from the login flow, as it arrives, with its English wording.
    struct Pair {
        std::string_view zh, en;
    };
    static const Pair kPairs[] = {
        {login_text::kNotGoInSign, "the account does not exist or is not activated yet"},
        {login_text::kUserOrPassError, "unknown user name"},
        {login_text::kPassError, "wrong password"},
        {login_text::kEmptyPhone, "the member has no telephone number; complete the account first"},
        {login_text::kLoginFailed, "login failed: the server cannot be reached"},
    };
    std::string text = message;
    // A message not in the table passes through unchanged in either language. If two entries
    // matched, the later one would win.
    for (const Pair& p : kPairs)
        if (p.zh == message) text = c.lang == Lang::Zh ? std::string(p.zh) : std::string(p.en);
    size_t first = text.find_first_not_of(' ');
    size_t last = text.find_last_not_of(' ');
    // Only spaces are trimmed, not tabs. A text made only of spaces has no non-blank character, so
    // it is returned as it is.
    return first == std::string::npos ? text : text.substr(first, last - first + 1);
}

// Lets the login flow's waits go through the run's stop signal, so SIGINT ends a wait inside
// Login.
class PauseSleeper : public Sleeper {
  public:
    explicit PauseSleeper(StoppablePause& stop) : stop_(stop) {}
    void SleepMs(int ms) override { stop_.Pause(std::chrono::milliseconds(ms)); }

  private:
    StoppablePause& stop_;
};

}  // namespace

int RunLogin(const CommandArgs& args, CliContext& c) {
    // front() needs an argument; the command table gives login exactly one, and ParseCommandLine
    // enforces that.
    const std::string& name = args.arguments.front();
    std::optional<std::string> password;
    if (args.Has("password-stdin")) {
        std::string line;
        // At end of input the password stays unset and the run ends with a usage error. An empty
        // line gives an empty password.
        if (std::getline(c.in, line)) {
            // Drops the carriage return a CRLF file leaves, so it does not become part of the
            // password.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            password = line;
        }
    } else if (c.askPassword) {
        password = c.askPassword(c.Tr("Password: ", "密码："));
    }
    if (!password) {
        c.err << c.Tr("no password: no terminal to ask on; use --password-stdin\n",
                      "没有密码：无终端可询问，请使用 --password-stdin\n");
        return kExitUsage;
    }
    ServerSession session;
    session.SetCredentials(name, *password);
    const std::string host = HostFor(c);
    PauseSleeper sleeper(c.stop);
    LoginResult result =
        Login(c.transport, host, session, sleeper, [&c] { return c.stop.Stopping(); });
    if (!result.ok) {
        c.err << LoginMessage(c, result.message) << '\n';
        // Only the unreachable-server notice maps to the network exit code; every other refusal
        // exits with 3.
        return result.message == login_text::kLoginFailed ? kExitNetwork : kExitRefused;
    }
    // The host is recorded only after success, so later commands that use the session go to the
    // server that issued it.
    session.host = host;
    session.loggedIn = true;
    // The password reaches the file only with --remember.
    if (!SaveSession(c.configDir, session, args.Has("remember"))) {
        c.err << c.Tr("cannot write the session file ", "无法写入会话文件 ")
              << SessionFilePath(c.configDir) << '\n';
        return kExitIncomplete;
    }
    c.out << c.Tr("logged in as ", "已登录：") << session.userName << " (" << session.userId << ", "
          << session.city << ")\n";
    return kExitOk;
}

int RunLogout(const CommandArgs&, CliContext& c) {
    std::optional<StoredSession> stored = LoadSession(c.configDir);
    if (stored) {
        // The server ends the session at the offline signal; no answer changes nothing here.
        const ServerSession& s = stored->session;
        ContactRequest r = OfflineSignalRequest(s.userId, s.sessionToken);
        // The reply is ignored, so logout goes ahead even when the server cannot be reached.
        c.transport.Request(r.verb, HostFor(c), r.path);
    }
    // Runs even when no session was stored; a missing file counts as cleared.
    if (!ClearSession(c.configDir)) {
        c.err << c.Tr("cannot remove the session file ", "无法删除会话文件 ")
              << SessionFilePath(c.configDir) << '\n';
        return kExitIncomplete;
    }
    c.out << c.Tr("logged out\n", "已退出登录\n");
    return kExitOk;
}

}  // namespace velkor::cli
