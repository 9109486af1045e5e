#pragma once
// What every command of velkor-cli works with: where it writes, the language of its messages,
// the member's profile directories, the host, the transport and the stop signal (SIGINT in the
// program, a plain call in tests).

#include <chrono>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "net/transport.h"
#include "platform/stoppable_pause.h"

namespace velkor::cli {

// The documented exit codes.
enum ExitCode : int {
    kExitOk = 0,
    kExitIncomplete = 1,  // not everything was done: a notice not found, rows left unpublished,
                          // the gate with --no-wait, a local file that could not be written
    kExitUsage = 2,       // bad command line, or a command that needs a login without one
    kExitRefused = 3,     // the server answered and said no
    kExitNetwork = 4,     // no answer from the server
};

enum class Lang { En, Zh };

// LC_ALL, then LC_MESSAGES, then LANG: the first one set decides; "zh..." is Chinese.
Lang LangFromEnvironment(const char* lcAll, const char* lcMessages, const char* lang);

// Wall-clock seconds since the epoch: the publishing gate outlives one run of the program.
using EpochClock = std::function<std::int64_t()>;
std::int64_t SystemEpochSeconds();

struct CliContext {
    CliContext(std::istream& input, std::ostream& output, std::ostream& errors, Transport& net,
               StoppablePause& stopSignal)
        : in(input), out(output), err(errors), transport(net), stop(stopSignal) {}

    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    Transport& transport;
    // Requested on SIGINT: every wait ends and long runs stop after their current step.
    StoppablePause& stop;
    Lang lang = Lang::En;
    // Asks for the password without echo on the terminal; empty when there is no terminal.
    std::function<std::optional<std::string>(std::string_view prompt)> askPassword;
    EpochClock now = SystemEpochSeconds;
    // Filled from the command line and the environment before a command runs.
    std::string host;       // empty: the profile's host, else the built-in one
    std::string configDir;  // holds the session file
    std::string dataDir;    // holds the local database
    // How a wait at the publishing gate or between watch polls is made; tests shorten it.
    std::function<bool(std::chrono::milliseconds)> pause;

    std::string_view Tr(std::string_view en, std::string_view zh) const {
        return lang == Lang::Zh ? zh : en;
    }
    bool Wait(std::chrono::milliseconds d) { return pause ? pause(d) : stop.Pause(d); }
};

// The host a run starts from when neither --host nor the profile names one.
inline constexpr std::string_view kDefaultHost = "127.0.0.1:8600";

}  // namespace velkor::cli
