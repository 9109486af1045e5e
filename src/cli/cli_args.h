#pragma once
// The command line of velkor-cli: global options (--host, --profile, --help) anywhere, one
// command, its options ("--name value" or "--name=value") and its arguments, checked against
// the command's table; and the help texts in both languages.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_context.h"

namespace velkor::cli {

struct CommandArgs {
    std::string host;
    std::string profile;
    std::string command;  // empty: none given
    std::vector<std::string> arguments;
    std::map<std::string, std::string> values;  // options with a value, without "--"
    std::set<std::string> flags;                // options without a value
    bool help = false;
    std::string error;  // not empty: a usage error, already worded for the language

    bool Has(const std::string& name) const { return flags.count(name) || values.count(name); }
    std::string Value(const std::string& name, std::string fallback = {}) const {
        auto it = values.find(name);
        return it == values.end() ? fallback : it->second;
    }
};

CommandArgs ParseCommandLine(const std::vector<std::string>& argv, Lang lang);

// The program's overview (commands, global options, exit codes) or one command's help.
std::string HelpText(std::string_view command, Lang lang);

// The commands, for the completion script and the overview.
std::vector<std::string_view> CommandNames();
// The options of a command, with "--".
std::vector<std::string> CommandOptions(std::string_view command);

}  // namespace velkor::cli
