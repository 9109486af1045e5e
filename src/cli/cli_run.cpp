/*
 * Sends a parsed command line to its command and holds the helpers the commands share. RunCli
 * deals with help and usage errors first, then resolves the profile directories into the context;
 * HostFor and RequireSession read the stored session from that configDir, so they depend on RunCli
 * having set it. ReportFailure turns the two transport-level replies into exit codes and gives 0
 * for anything else, so a caller can write "if (int code = ReportFailure(...)) return code;" and
 * go on to read the reply itself.
 */
#include <ostream>

#include "cli/commands.h"
#include "model/info_record.h"
#include "net/session_refusal.h"
#include "net/transport.h"
#include "wire/c_number.h"

namespace velkor::cli {

std::string HostFor(const CliContext& c) {
    // --host wins; a stored session whose host is empty falls through to the built-in host.
    if (!c.host.empty()) return c.host;
    if (auto stored = LoadSession(c.configDir); stored && !stored->session.host.empty())
        return stored->session.host;
    return std::string(kDefaultHost);
}

std::optional<StoredSession> RequireSession(CliContext& c) {
    std::optional<StoredSession> stored = LoadSession(c.configDir);
    if (!stored) {
        c.err << c.Tr("not logged in: run velkor-cli login NAME first\n",
                      "尚未登录：请先运行 velkor-cli login 用户名\n");
        return std::nullopt;
    }
    // Only the returned copy gets the --host value; the profile file is not rewritten here.
    if (!c.host.empty()) stored->session.host = c.host;
    return stored;
}

// Besides the words, the digits "0", "1" and "2" are accepted. On false, inType is left as it was.
bool ParseTypeOption(const std::string& text, int& inType) {
    if (text.empty())
        inType = kAllTypes;
    else if (text == "货源" || text == "cargo" || text == "0")
        inType = 0;
    else if (text == "散货" || text == "bulk" || text == "1")
        inType = 1;
    else if (text == "回程" || text == "return" || text == "2")
        inType = 2;
    else
        return false;
    return true;
}

// Example: "a，b  c,,d" becomes "a,b,c,d", because flush skips empty words and so runs of
// separators collapse.
std::string KeywordList(const std::string& text) {
    std::string out, word;
    auto flush = [&] {
        if (word.empty()) return;
        if (!out.empty()) out += ',';
        out += word;
        word.clear();
    };
    // Full-width blanks and commas, as Chinese input methods type them, separate too.
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        std::string_view rest = std::string_view(text).substr(i);
        if (rest.substr(0, 3) == "\u3000" || rest.substr(0, 3) == "\uFF0C") {
            plain += ' ';
            i += 2;
        } else {
            plain += text[i];
        }
    }
    for (char ch : plain) {
        if (ch == ' ' || ch == '\t' || ch == ',')
            flush();
        else
            word += ch;
    }
    flush();
    return out;
}

bool ParseNoticeId(const std::string& text, long long& id) {
    // ParseDecimal must accept the whole text, and zero and negative numbers are refused.
    return ParseDecimal(text, id) && id > 0;
}

int ReportFailure(CliContext& c, const std::string& reply) {
    if (reply == kErrorReply) {
        c.err << c.Tr("no answer from the server ", "服务器无应答 ") << HostFor(c) << '\n';
        return kExitNetwork;
    }
    if (IsTokenRefused(reply)) {
        c.err << c.Tr(
            "the session has ended (idle too long or logged out elsewhere); log in "
            "again\n",
            std::string(kTokenRefusedMessage) + "\n");
        return kExitRefused;
    }
    return kExitOk;
}

int RunCli(const std::vector<std::string>& argv, CliContext& c) {
    CommandArgs args = ParseCommandLine(argv, c.lang);
    if (!args.host.empty()) c.host = args.host;
    // With no command at all, the help goes to err with a usage exit; an explicit help or --help
    // goes to out and exits 0.
    if (args.help || args.command == "help" || args.command.empty()) {
        std::string topic =
            args.command == "help" && !args.arguments.empty() ? args.arguments[0] : args.command;
        if (!args.error.empty() && !args.help) {
            c.err << args.error << '\n';
            return kExitUsage;
        }
        (args.command.empty() && !args.help ? c.err : c.out) << HelpText(topic, c.lang);
        return args.command.empty() && !args.help ? kExitUsage : kExitOk;
    }
    if (!args.error.empty()) {
        c.err << args.error << '\n'
              << c.Tr("see velkor-cli ", "参见 velkor-cli ") << args.command << " --help\n";
        return kExitUsage;
    }
    // The directories are resolved (and created) only after the usage checks, so help and usage
    // errors touch no files.
    ProfileDirs dirs = ResolveProfileDirs(args.profile);
    c.configDir = dirs.config;
    c.dataDir = dirs.data;

    const std::string& cmd = args.command;
    if (cmd == "login") return RunLogin(args, c);
    if (cmd == "logout") return RunLogout(args, c);
    if (cmd == "list") return RunList(args, c);
    if (cmd == "show") return RunShow(args, c);
    if (cmd == "nums") return RunNums(args, c);
    if (cmd == "collections") return RunCollections(args, c);
    if (cmd == "history") return RunHistory(args, c);
    if (cmd == "publish") return RunPublish(args, c);
    if (cmd == "watch") return RunWatch(args, c);
    // Every other command name reaches RunMark, which treats anything that is not deal, delete or
    // collect as uncollect.
    return RunMark(args, c);
}

}  // namespace velkor::cli
