/*
 * Keeps one table of every command, with its options, argument bounds, usage line and help in
 * English and Chinese, and uses that table both to parse a command line and to build the help
 * texts. ParseCommandLine walks argv once: the first plain word chooses the command entry, later
 * plain words become its arguments, and each option is checked against that entry. The exceptions
 * are --help, --host and --profile, which are accepted anywhere. An option other than those three
 * that comes before the command is therefore unknown. HelpText, CommandNames and CommandOptions
 * read the same table, so a command added there appears in parsing, help and completion together.
 */
#include "cli/cli_args.h"

#include <algorithm>

namespace velkor::cli {
namespace {

// takesValue decides whether the parser takes a value (after "=" or as the next word) or records
// the option as a flag that must not carry "=value".
struct OptionEntry {
    std::string_view name;
    bool takesValue;
};

// minArgs and maxArgs bound the positional arguments. The first line of en and zh is the summary
// line in the overview, and the whole text is the command's own help.
struct CommandEntry {
    std::string_view name;
    std::vector<OptionEntry> options;
    size_t minArgs, maxArgs;
    std::string_view usage;
    std::string_view en;
    std::string_view zh;
};

// Shared by list and watch. list adds page and format, and watch adds interval.
const std::vector<OptionEntry> kFilterOptions = {
    {"region", true}, {"type", true}, {"keywords", true}};

const std::vector<CommandEntry>& Commands() {
    // Built once by the lambda on the first call. Function-local static initialisation is
    // thread-safe, and FindCommand hands out pointers into this vector that stay valid for the
    // rest of the run.
    static const std::vector<CommandEntry> commands = [] {
        std::vector<OptionEntry> list = kFilterOptions;
        list.push_back({"page", true});
        list.push_back({"format", true});
        std::vector<OptionEntry> watch = kFilterOptions;
        watch.push_back({"interval", true});
        return std::vector<CommandEntry>{
            {"login",
             {{"password-stdin", false}, {"remember", false}},
             1,
             1,
             "login NAME [--password-stdin] [--remember]",
             "Log in as NAME and keep the session in the profile (mode 0600). The password is\n"
             "asked for without echo, or read as one line from standard input with\n"
             "--password-stdin; it is kept only with --remember.",
             "以 NAME 登录，会话保存在配置目录中（权限 0600）。密码在终端中不回显输入，\n"
             "或用 --password-stdin 从标准输入读取一行；仅在 --remember 时保存密码。"},
            {"logout",
             {},
             0,
             0,
             "logout",
             "End the session and remove it from the profile.",
             "退出登录并从配置目录中删除会话。"},
            {"list", list, 0, 0,
             "list [--region 上海] [--type 货源|散货|回程] [--keywords 'a b'] [--page N]\n"
             "     [--format table|json|csv]",
             "One page (50 notices) of the board, newest first. --region takes a comma list\n"
             "of region names (default: the whole country); --keywords any of the words.",
             "列出信息的一页（50 条，最新在前）。--region 可用逗号分隔多个地区（默认全国）；\n"
             "--keywords 匹配任一关键词。"},
            {"show",
             {{"format", true}},
             1,
             1,
             "show ID [--format table|json|csv]",
             "Every field of one notice.",
             "显示一条信息的全部内容。"},
            {"nums",
             {{"format", true}},
             0,
             0,
             "nums [--format table|json]",
             "Notices on the board, notices today, members online.",
             "信息总数、今日信息数、在线会员数。"},
            {"publish",
             {{"text", true},
              {"type", true},
              {"resend", true},
              {"from", true},
              {"report", true},
              {"no-wait", false}},
             0,
             0,
             "publish --text TEXT [--type 货源|散货|回程] [--resend MIN:COUNT] [--no-wait]\n"
             "publish --from FILE.csv [--report FILE] [--no-wait]",
             "Publish one notice, or one per row of a CSV file (columns: text[,type]; a first\n"
             "row \"text,type\" is a header). The member's publishing interval is waited for\n"
             "with a progress line on standard error (--no-wait stops at the gate instead);\n"
             "the daily quota ends the run. Every row's reply goes to the report file\n"
             "(default FILE.csv.report.csv): row, status, id, reply, type, text; a report given\n"
             "to --from publishes the rows it did not. --resend reposts the notice every MIN\n"
             "minutes, COUNT times, staying in the foreground.",
             "发布一条信息，或按 CSV 文件每行发布一条（列：内容[,类型]；首行为 \"text,type\"\n"
             "时视为表头）。会员的发布间隔在标准错误上显示进度等待（--no-wait 则在间隔处停止）；\n"
             "每日条数用完即停止。每行的结果写入报告文件（默认 FILE.csv.report.csv）：\n"
             "行号、状态、编号、回复、类型、内容；以报告文件作为 --from 时只发布其中未发布的行。\n"
             "--resend 每 MIN 分钟重发一次，共 COUNT 次（前台运行）。"},
            {"history",
             {{"format", true}},
             0,
             0,
             "history [--format table|json|csv]",
             "The notices published from this profile (the local database), newest first.",
             "本机发布过的信息（本地数据库），最新在前。"},
            {"deal",
             {},
             1,
             1,
             "deal ID",
             "Mark one of your notices dealt.",
             "将自己的一条信息标为已成交。"},
            {"delete",
             {},
             1,
             1,
             "delete ID",
             "Mark one of your notices deleted.",
             "删除自己的一条信息。"},
            {"collect",
             {},
             1,
             1,
             "collect ID",
             "Add a notice to your collection.",
             "收藏一条信息。"},
            {"uncollect",
             {},
             1,
             1,
             "uncollect ID",
             "Remove a notice from your collection.",
             "取消收藏一条信息。"},
            {"collections",
             {{"page", true}, {"format", true}},
             0,
             0,
             "collections [--page N] [--format table|json|csv]",
             "Your collected notices.",
             "我的收藏。"},
            {"watch", watch, 0, 0,
             "watch [--region R] [--type T] [--keywords K] [--interval SECONDS]",
             "New notices as they arrive, one JSON object a line, and deal and delete marks\n"
             "as {\"event\":\"dealt\"|\"deleted\",\"id\":N}, until interrupted (Ctrl-C).\n"
             "Polls every SECONDS (default 5).",
             "持续输出新信息，每行一个 JSON 对象；成交和删除标记输出为\n"
             "{\"event\":\"dealt\"|\"deleted\",\"id\":N}，直到中断（Ctrl-C）。每 SECONDS "
             "秒查询一次（默认 5）。"},
            {"help",
             {},
             0,
             1,
             "help [COMMAND]",
             "This help, or a command's.",
             "显示帮助或某个命令的帮助。"},
        };
    }();
    return commands;
}

// A linear search that returns the first entry with the name, or null for an unknown name.
const CommandEntry* FindCommand(std::string_view name) {
    for (const CommandEntry& c : Commands())
        if (c.name == name) return &c;
    return nullptr;
}

// Appends what after the localised text, for example "unknown command: " followed by the word that
// was given.
std::string Say(Lang lang, std::string_view en, std::string_view zh, std::string_view what = {}) {
    std::string s(lang == Lang::Zh ? zh : en);
    if (!what.empty()) s += what;
    return s;
}

}  // namespace

std::vector<std::string_view> CommandNames() {
    std::vector<std::string_view> out;
    for (const CommandEntry& c : Commands()) out.push_back(c.name);
    return out;
}

std::vector<std::string> CommandOptions(std::string_view command) {
    std::vector<std::string> out;
    if (const CommandEntry* c = FindCommand(command))
        for (const OptionEntry& o : c->options) out.push_back("--" + std::string(o.name));
    return out;
}

CommandArgs ParseCommandLine(const std::vector<std::string>& argv, Lang lang) {
    CommandArgs a;
    const CommandEntry* entry = nullptr;
    bool onlyArguments = false;  // after "--"
    // The loop stops at the first error, so only one usage error is ever reported.
    for (size_t i = 0; i < argv.size() && a.error.empty(); ++i) {
        const std::string& arg = argv[i];
        // A word is positional when it follows "--", is shorter than two characters, does not
        // start with "--", or is exactly "--". So "-h" and "-" are plain words, not options.
        if (onlyArguments || arg.size() < 2 || arg.compare(0, 2, "--") != 0 || arg == "--") {
            // Only the first "--" is swallowed. A second "--" fails the outer test because
            // onlyArguments is set, and it is kept as an argument.
            if (arg == "--" && !onlyArguments) {
                onlyArguments = true;
                continue;
            }
            // The first plain word is the command. An unknown one sets the error, which also ends
            // the loop.
            if (a.command.empty()) {
                a.command = arg;
                entry = FindCommand(arg);
                if (!entry) a.error = Say(lang, "unknown command: ", "未知命令：", arg);
            } else {
                a.arguments.push_back(arg);
            }
            continue;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> inlineValue;
        // "--type=散货" splits into name "type" and inline value "散货". "--type=" gives an empty
        // inline value, which still counts as given.
        if (size_t eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        // Takes the next word even when it starts with "--", so "--text --help" publishes the text
        // "--help". The ++i moves the loop past the consumed word.
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) return inlineValue;
            if (i + 1 < argv.size()) return argv[++i];
            a.error = Say(lang, "option needs a value: --", "选项缺少参数：--", name);
            return std::nullopt;
        };
        // Any inline value after --help is ignored.
        if (name == "help") {
            a.help = true;
        } else if (name == "host" || name == "profile") {
            // Repeating a global option keeps the last value, as a.values does for command
            // options.
            if (auto v = value()) (name == "host" ? a.host : a.profile) = *v;
        } else {
            const OptionEntry* option = nullptr;
            // With no command seen yet, entry is null, so every non-global option fails here.
            if (entry)
                for (const OptionEntry& o : entry->options)
                    if (o.name == name) option = &o;
            if (!option) {
                a.error = Say(lang, "unknown option: --", "未知选项：--", name);
            } else if (option->takesValue) {
                if (auto v = value()) a.values[name] = *v;
            } else if (inlineValue) {
                a.error = Say(lang, "option takes no value: --", "选项不带参数：--", name);
            } else {
                a.flags.insert(name);
            }
        }
    }
    // Skipped when help was asked for, so "show --help" without an ID is not an error. It is also
    // skipped when no command was given.
    if (a.error.empty() && entry && !a.help &&
        (a.arguments.size() < entry->minArgs || a.arguments.size() > entry->maxArgs)) {
        a.error = Say(lang, "usage: velkor-cli ", "用法：velkor-cli ", entry->usage);
    }
    return a;
}

std::string HelpText(std::string_view command, Lang lang) {
    const bool zh = lang == Lang::Zh;
    // "help" itself, and any unknown name, fall through to the overview.
    if (const CommandEntry* c = FindCommand(command); c && command != "help") {
        return std::string(zh ? "用法：" : "usage: ") + "velkor-cli [--host H] [--profile DIR] " +
               std::string(c->usage) + "\n\n" + std::string(zh ? c->zh : c->en) + "\n";
    }
    std::string out =
        zh ? "用法：velkor-cli [--host H[:PORT]] [--profile DIR] 命令 [选项]\n\n命令：\n"
           : "usage: velkor-cli [--host H[:PORT]] [--profile DIR] COMMAND [OPTIONS]\n\n"
             "commands:\n";
    for (const CommandEntry& c : Commands()) {
        std::string_view text = zh ? c.zh : c.en;
        // When the text has no newline, find gives npos and substr takes the whole text.
        std::string first(text.substr(0, text.find('\n')));
        out += "  " + std::string(c.name);
        // Pads each name to 13 columns. "list" gets 9 spaces, so after the two-space indent every
        // summary starts in column 15. A name of 13 characters or more still gets one space.
        out.append(c.name.size() < 13 ? 13 - c.name.size() : 1, ' ');
        out += first + "\n";
    }
    out +=
        zh ? "\n全局选项：\n"
             "  --host H[:PORT]  服务器地址（默认：登录时的地址，或 127.0.0.1:8600）\n"
             "  --profile DIR    会话与本地数据库所在目录（默认 XDG 配置/数据目录下的 velkor）\n"
             "  --help           帮助；命令后加 --help 显示该命令的帮助\n"
             "\n退出码：0 成功，1 未全部完成，2 用法错误或未登录，3 服务器拒绝，4 网络错误\n"
           : "\nglobal options:\n"
             "  --host H[:PORT]  the server (default: the login's host, or 127.0.0.1:8600)\n"
             "  --profile DIR    where the session and the local database live (default: velkor\n"
             "                   under the XDG config and data directories)\n"
             "  --help           this help; after a command, the command's help\n"
             "\nexit codes: 0 ok, 1 not everything done, 2 usage or not logged in,\n"
             "            3 refused by the server, 4 network failure\n";
    return out;
}

}  // namespace velkor::cli
