// The command line's own texts: its argument rules, the CSV it reads, the JSON and CSV it
// writes, and the language it picks.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "cli/cli_args.h"
#include "cli/csv_rows.h"
#include "cli/notice_output.h"
#include "cli/publish_report.h"

namespace velkor::cli {
namespace {

// Each row is parsed on its own. The command is expected even when parsing fails, as with
// frobnicate, and the error only has to contain the listed part.
TEST(CliArgs, TableOfCommandLines) {
    struct Case {
        std::vector<std::string> argv;
        std::string command, error;  // error: a part of the message; empty: none
    } cases[] = {
        {{"list", "--region", "上海", "--type=散货"}, "list", ""},
        {{"--host", "h:1", "list", "--profile", "p"}, "list", ""},
        {{"login"}, "login", "usage: velkor-cli login NAME"},
        {{"login", "a", "b"}, "login", "usage: velkor-cli login NAME"},
        {{"list", "--text", "x"}, "list", "unknown option: --text"},
        {{"list", "--region"}, "list", "option needs a value: --region"},
        {{"login", "a", "--remember=yes"}, "login", "option takes no value: --remember"},
        {{"frobnicate"}, "frobnicate", "unknown command: frobnicate"},
        {{"publish", "--", "--text"}, "publish", "usage: velkor-cli publish"},
    };
    for (const Case& c : cases) {
        CommandArgs a = ParseCommandLine(c.argv, Lang::En);
        EXPECT_EQ(a.command, c.command) << c.argv[0];
        if (c.error.empty()) {
            EXPECT_EQ(a.error, "") << c.argv[0];
        } else {
            EXPECT_NE(a.error.find(c.error), std::string::npos) << a.error;
        }
    }
    // Options before the command (--host) and after it (--profile, --type=) all end up in the
    // parsed result, and the joined --type=value form gives its value.
    CommandArgs a =
        ParseCommandLine({"--host", "h:1", "list", "--profile", "p", "--type=散货"}, Lang::En);
    EXPECT_EQ(a.host, "h:1");
    EXPECT_EQ(a.profile, "p");
    EXPECT_EQ(a.Value("type"), "散货");
    // "--" ends the options: what follows is an argument even when it looks like one.
    EXPECT_EQ(ParseCommandLine({"show", "--", "--7"}, Lang::En).arguments,
              std::vector<std::string>{"--7"});
}

// The first argument that is non-null and non-empty decides the language: zh_CN and zh_TW give Zh,
// while C, en_US and the all-null case give En.
TEST(CliArgs, LanguageFromTheEnvironment) {
    EXPECT_EQ(LangFromEnvironment(nullptr, nullptr, "zh_CN.UTF-8"), Lang::Zh);
    EXPECT_EQ(LangFromEnvironment("C", nullptr, "zh_CN.UTF-8"), Lang::En);  // LC_ALL wins
    EXPECT_EQ(LangFromEnvironment("", "zh_TW", "en_US"), Lang::Zh);         // empty is unset
    EXPECT_EQ(LangFromEnvironment(nullptr, nullptr, nullptr), Lang::En);
    // An empty command name gives the general help, whose Chinese text has an exit-code section.
    EXPECT_NE(HelpText("", Lang::Zh).find("退出码"), std::string::npos);
    EXPECT_NE(HelpText("publish", Lang::En).find("--no-wait"), std::string::npos);
}

// Reads the bash completion script from the source tree. Each command from CommandNames must be in
// the script's commands variable, and each of its CommandOptions must be on a case line that names
// the command.
TEST(CliArgs, TheBashCompletionKnowsEveryCommandAndOption) {
    std::ifstream in(std::string(VELKOR_SOURCE_DIR) + "/res/completion/velkor-cli.bash");
    const std::string script((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(script.empty());
    // The line of a case or a variable, from its start to the end of the line.
    auto lineOf = [&script](const std::string& start) {
        size_t at = script.find(start);
        return at == std::string::npos ? std::string()
                                       : script.substr(at, script.find('\n', at) - at) + " ";
    };
    // substr(16) drops the 16 characters of local commands=" and the leading space lets the first
    // name match as " name ".
    std::string commands = " " + lineOf("local commands=\"").substr(16);
    // Quotes become spaces so that the closing quote does not stick to the last name.
    std::replace(commands.begin(), commands.end(), '"', ' ');
    for (std::string_view name : CommandNames()) {
        EXPECT_NE(commands.find(" " + std::string(name) + " "), std::string::npos) << name;
        std::string options;
        // A command may have a case arm to itself ("name)") or share one through "|" as the first,
        // a middle or the last pattern. The four searches cover these forms, and every line found
        // is joined.
        for (const std::string& line :
             {lineOf("        " + std::string(name) + ")"), lineOf("|" + std::string(name) + "|"),
              lineOf("        " + std::string(name) + "|"), lineOf("|" + std::string(name) + ")")})
            options += line;
        std::replace(options.begin(), options.end(), '"', ' ');
        for (const std::string& option : CommandOptions(name))
            EXPECT_NE(options.find(option + " "), std::string::npos) << name << " " << option;
    }
}

// Doubled quotes and newlines inside a quoted field are kept, and trailing empty fields stay. An
// unclosed quote, or text right after a closing quote, is an error.
TEST(CsvRows, TableOfFiles) {
    struct Case {
        std::string text;
        std::vector<std::vector<std::string>> rows;
        bool error;
    } cases[] = {
        {"a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}, false},
        {"\xEF\xBB\xBF"
         "a\r\n\r\nb",
         {{"a"}, {"b"}},
         false},  // BOM, CRLF, blank line, no end
        {"\"x, \"\"y\"\"\nz\",1\n", {{"x, \"y\"\nz", "1"}}, false},
        {"a,,\n", {{"a", "", ""}}, false},
        {"\"open\n", {}, true},
        {"\"a\"b\n", {}, true},
    };
    for (const Case& c : cases) {
        CsvParse p = ParseCsv(c.text);
        EXPECT_EQ(!p.error.empty(), c.error) << c.text;
        if (!c.error) {
            EXPECT_EQ(p.rows, c.rows) << c.text;
        }
    }
    EXPECT_EQ(ParseCsv("a\n\"b\nc\"\nd\n").lines, (std::vector<int>{1, 2, 4}));
}

TEST(NoticeOutput, ServerTextIsDataInEveryFormat) {
    InfoRecord r;
    r.InfoID = "42";
    r.Msg_Type = "1";
    r.Msg_Content = "a \"quoted\", \\ text\x1b[2J\n";
    r.DealtFlag = "1";
    r.DeletedFlag = "0";
    const std::string json = NoticeJson(r);
    EXPECT_NE(json.find(R"("text":"a \"quoted\", \\ text\u001b[2J\n")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("type":"散货")"), std::string::npos);
    EXPECT_NE(json.find(R"("dealt":true,"deleted":false)"), std::string::npos);

    std::ostringstream table, csv;
    WriteNotices(table, Format::Table, {r}, 1, 1, false);
    EXPECT_EQ(table.str().find('\x1b'), std::string::npos);
    WriteNotices(csv, Format::Csv, {r}, 1, 1, false);
    EXPECT_NE(csv.str().find("\"a \"\"quoted\"\", \\ text\x1b[2J\n\""), std::string::npos);
}

// A Chinese character takes two columns, so 上海 is four wide and gets four spaces to fill the eight
// columns of "region" plus its gap, where NY gets six.
TEST(NoticeOutput, TableColumnsLineUpWithWideCharacters) {
    std::ostringstream out;
    WriteTable(out, {"id", "region", "text"}, {{"1", "上海", "x"}, {"22", "NY", "y"}});
    EXPECT_EQ(out.str(), "id  region  text\n1   上海    x\n22  NY      y\n");
}

// A header row comes first and every line ends in CRLF. Only the field with a comma is quoted, and
// the empty id stays an empty field.
TEST(PublishReport, EveryRowWithItsStatus) {
    std::vector<ReportRow> rows = {
        {1, row_status::kPublished, "7", "AddOK", "货源", "a,b"},
        {2, row_status::kNotSent, "", "daily quota reached", "散货", "c"}};
    EXPECT_EQ(ReportText(rows),
              "row,status,id,reply,type,text\r\n1,published,7,AddOK,货源,\"a,b\"\r\n"
              "2,not-sent,,daily quota reached,散货,c\r\n");
}

}  // namespace
}  // namespace velkor::cli
