#pragma once
// The commands of velkor-cli, each run with its parsed arguments; and what they share: the
// host to talk to, the stored session, the type names and the words for failures.

#include <optional>
#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "cli/cli_context.h"
#include "cli/cli_profile.h"

namespace velkor::cli {

// Runs the whole command line; the exit code.
int RunCli(const std::vector<std::string>& argv, CliContext& context);

int RunLogin(const CommandArgs& args, CliContext& c);
int RunLogout(const CommandArgs& args, CliContext& c);
int RunList(const CommandArgs& args, CliContext& c);
int RunShow(const CommandArgs& args, CliContext& c);
int RunNums(const CommandArgs& args, CliContext& c);
int RunCollections(const CommandArgs& args, CliContext& c);
int RunHistory(const CommandArgs& args, CliContext& c);
int RunMark(const CommandArgs& args, CliContext& c);  // deal, delete, collect, uncollect
int RunPublish(const CommandArgs& args, CliContext& c);
int RunWatch(const CommandArgs& args, CliContext& c);

// The session of the profile, its host replaced by --host when given; a message and nothing
// when no member is logged in.
std::optional<StoredSession> RequireSession(CliContext& c);
// --host, else the profile's host, else the built-in one.
std::string HostFor(const CliContext& c);

// "货源"/"cargo" -> 0, "散货"/"bulk" -> 1, "回程"/"return" -> 2, empty -> 8 (every type).
bool ParseTypeOption(const std::string& text, int& inType);
// The words of --keywords (blanks or commas between them) as the comma list the lists take.
std::string KeywordList(const std::string& text);
// A notice id: a positive decimal number.
bool ParseNoticeId(const std::string& text, long long& id);

// Writes the message for "Error" (no answer) or "TokenRefused" and returns its exit code;
// 0 for any other reply.
int ReportFailure(CliContext& c, const std::string& reply);

}  // namespace velkor::cli
