// velkor-cli against the real board server: the commands' outputs and exit codes, a file of
// fifty notices, the report when the daily quota ends a run half-way, the publishing gate
// across runs, and watch seeing another member's notice and its deal mark.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>

#include "cli/cli_profile.h"
#include "cli/cli_runner.h"
#include "cli/csv_rows.h"
#include "publish/status_marks.h"
#include "server/board_db.h"
#include "support/test_server.h"

namespace velkor::test {
namespace {

using cli::Lang;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The rows of a report file: row number -> (status, id).
std::vector<std::vector<std::string>> ReportRows(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    auto rows = cli::ParseCsv(text).rows;
    if (!rows.empty()) rows.erase(rows.begin());  // the header
    return rows;
}

std::string WriteNotices(const TempDir& dir, const std::string& name, int count,
                         const std::string& stem) {
    std::string csv = "text,type\n";
    for (int i = 1; i <= count; ++i)
        csv += "\"" + stem + " " + std::to_string(i) + "号, 20GP\"," + (i % 3 == 0 ? "散货" : "") +
               "\n";
    dir.Write(name, csv);
    return dir.File(name);
}

TEST(CliEndToEnd, CommandsAndTheirExitCodes) {
    TestServer server({"--seed", "demo"});
    ASSERT_TRUE(server.Ok());
    CliRunner cli(server.Host());
    // demo's interval passes on a clock that only the waits move.
    std::int64_t clock = 1'700'000'000;
    cli.now = [&] { return clock; };
    cli.pause = [&](std::chrono::milliseconds d) {
        clock += d.count() / 1000;
        return true;
    };

    // Before a login: the board is readable, member commands are not.
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out, err;  // parts expected; empty: not checked
        Lang lang = Lang::En;
    } before[] = {
        {{"list", "--region", "上海", "--format", "json"}, 0, "{\"total\":", ""},
        {{"list", "--region", "上海", "--page", "2", "--format", "csv"}, 0, "id,time,type", ""},
        {{"list", "--type", "货车"}, 2, "", "--type is"},
        {{"list", "--page", "0"}, 2, "", "--page"},
        {{"list", "--format", "xml"}, 2, "", "--format"},
        {{"nums"}, 0, "notices", ""},
        {{"nums", "--format", "json"}, 0, "{\"notices\":", ""},
        {{"show", "abc"}, 2, "", "ID is a notice number"},
        {{"show", "abc"}, 2, "", "信息编号", Lang::Zh},
        {{"show", "99999999"}, 1, "", "no notice 99999999"},
        {{"collections"}, 2, "", "not logged in"},
        {{"deal", "1"}, 2, "", "not logged in"},
        {{"publish", "--text", "x"}, 2, "", "not logged in"},
        {{"publish"}, 2, "", "exactly one of --text and --from"},
        {{"publish", "--text", "x", "--resend", "0:3"}, 2, "", "MIN:COUNT"},
        {{"frobnicate"}, 2, "", "unknown command"},
        {{"list", "--help"}, 0, "usage: velkor-cli", ""},
        {{"help", "watch"}, 0, "Ctrl-C", ""},
        {{}, 2, "", "commands:"},
        {{"login", "demo", "--password-stdin"}, 3, "", "wrong password"},
        {{"login", "nobody", "--password-stdin"}, 3, "", "unknown user name"},
        {{"login", "pending", "--password-stdin"}, 3, "", "not activated"},
        {{"login", "demo"}, 2, "", "--password-stdin"},  // no terminal to ask on
    };
    for (const Case& c : before) {
        CliResult r = cli.Run(c.args,
                              c.args.size() > 1 && c.args[0] == "login"
                                  ? (c.args[1] == "pending" ? "pending123\n" : "nope\n")
                                  : "",
                              c.lang);
        std::string label =
            c.args.empty() ? "(none)" : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_EQ(r.code, c.code) << label << "\n" << r.out << r.err;
        if (!c.out.empty()) {
            EXPECT_TRUE(Contains(r.out, c.out)) << label << "\n" << r.out;
        }
        if (!c.err.empty()) {
            EXPECT_TRUE(Contains(r.err, c.err)) << label << "\n" << r.err;
        }
    }

    // A page of the table: a header and fifty notices of 上海 (or naming it).
    CliResult list = cli.Run({"list", "--region", "上海"});
    ASSERT_EQ(list.code, 0);
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 51) << list.out;

    // The login keeps the session, never the password, in a 0600 file.
    CliResult login = cli.Login("demo", "demo123");
    ASSERT_EQ(login.code, 0) << login.err;
    const std::string sessionFile = cli::SessionFilePath(cli.Profile().Path());
    struct stat st {};
    ASSERT_EQ(::stat(sessionFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string stored = cli.Profile().Read(cli::kSessionFileName);
    EXPECT_FALSE(Contains(stored, "demo123"));
    EXPECT_TRUE(Contains(stored, "token="));

    // A member's day: publish, see it, deal it, collect another, delete it.
    CliResult pub = cli.Run({"publish", "--text", "CLI测试 外高桥 提 40HQ 回程", "--type", "回程"});
    ASSERT_EQ(pub.code, 0) << pub.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(pub.out, m, std::regex("^1\tpublished\t([0-9]+)\t"))) << pub.out;
    const std::string id = m[1];

    // The interval of demo (30 s) holds across runs: --no-wait stops at the gate.
    CliResult gated = cli.Run({"publish", "--text", "另一条 CLI测试", "--no-wait"});
    EXPECT_EQ(gated.code, 1);
    EXPECT_TRUE(Contains(gated.err, "publishing interval")) << gated.err;

    struct After {
        std::vector<std::string> args;
        int code;
        std::string out, err;
    } after[] = {
        {{"show", id, "--format", "json"}, 0, "\"type\":\"回程\"", ""},
        {{"list", "--keywords", "无此词　CLI测试", "--type", "回程"}, 0, id, ""},
        {{"history"}, 0, "CLI测试 外高桥", ""},
        {{"deal", id}, 0, "dealt " + id, ""},
        {{"show", id}, 0, "state: dealt", ""},
        {{"history", "--format", "json"}, 0, "\"dealt\":true", ""},
        {{"deal", "1"}, 3, "", "only your own notices"},
        {{"publish", "--text", std::string(250, 'x')},
         3,
         "",
         "longer than the member's content limit"},
        {{"publish", "--text", "散货：上海到南通 钢卷", "--host", "127.0.0.1:1"}, 4, "", "failed"},
        {{"collect", "1"}, 0, "collected 1", ""},
        {{"collect", "1"}, 3, "", "already collected"},
        {{"collections", "--format", "csv"}, 0, "\n1,", ""},
        {{"uncollect", "1"}, 0, "removed", ""},
        {{"delete", id}, 0, "deleted " + id, ""},
        {{"show", id}, 0, "state: deleted", ""},
        {{"logout"}, 0, "logged out", ""},
        {{"collections"}, 2, "", "not logged in"},
    };
    for (const After& c : after) {
        CliResult r = cli.Run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[0] << "\n" << r.out << r.err;
        if (!c.out.empty()) {
            EXPECT_TRUE(Contains(r.out, c.out)) << c.args[0] << "\n" << r.out;
        }
        if (!c.err.empty()) {
            EXPECT_TRUE(Contains(r.err, c.err)) << c.args[0] << "\n" << r.err;
        }
    }
    EXPECT_FALSE(Contains(cli.Run({"history"}).out, "CLI测试 外高桥"));  // deleted locally too
    EXPECT_FALSE(Contains(cli.Profile().Read(cli::kSessionFileName), "token="));  // logged out

    // --remember keeps the password; a stopped server is a network failure.
    ASSERT_EQ(cli.Run({"login", "demo", "--password-stdin", "--remember"}, "demo123\n").code, 0);
    EXPECT_TRUE(Contains(cli.Profile().Read(cli::kSessionFileName), "password=demo123"));
    server.Stop();
    CliResult down = cli.Run({"list"});
    EXPECT_EQ(down.code, 4);
    EXPECT_TRUE(Contains(down.err, "no answer from the server")) << down.err;
    EXPECT_EQ(cli.Run({"collect", "1"}).code, 4);
}

TEST(CliEndToEnd, FiftyNoticesFromAFileWithoutInterval) {
    TestServer server({"--seed", "demo", "--daily-quota", "0"});
    ASSERT_TRUE(server.Ok());
    ASSERT_TRUE(RegisterMember(server.Host(), "bulk01", 1));
    ASSERT_TRUE(SetPublishInterval(server.DbPath(), "bulk01", 0));
    CliRunner cli(server.Host());
    ASSERT_EQ(cli.Login("bulk01", "secret1").code, 0);
    TempDir files;
    const std::string csv = WriteNotices(files, "fifty.csv", 50, "批量发布 洋山港");

    CliResult r = cli.Run({"publish", "--from", csv});
    EXPECT_EQ(r.code, 0) << r.err;
    auto rows = ReportRows(csv + ".report.csv");
    ASSERT_EQ(rows.size(), 50u);
    std::set<std::string> ids;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0], std::to_string(i + 1));
        EXPECT_EQ(rows[i][1], "published") << rows[i][3];
        EXPECT_EQ(rows[i][5], "批量发布 洋山港 " + std::to_string(i + 1) + "号, 20GP");
        ids.insert(rows[i][2]);
    }
    EXPECT_EQ(ids.size(), 50u);  // every row its own notice
    EXPECT_EQ(DbInt(server.DbPath(),
                    "SELECT count(*) FROM notices WHERE content LIKE '批量发布%' AND type = 1"),
              16);
    EXPECT_TRUE(Contains(cli.Run({"list", "--keywords", "批量发布", "--format", "json"}).out,
                         "\"total\":50"));
    EXPECT_TRUE(Contains(r.err, "published 50/50"));

    // The same file again: every row is a duplicate of today's, reported, none lost.
    CliResult again = cli.Run({"publish", "--from", csv, "--report", files.File("again.csv")});
    EXPECT_EQ(again.code, 3);
    rows = ReportRows(files.File("again.csv"));
    ASSERT_EQ(rows.size(), 50u);
    for (const auto& row : rows) EXPECT_EQ(row[1], "duplicate");
}

TEST(CliEndToEnd, TheReportNamesEveryRowWhenTheQuotaEndsTheRun) {
    TestServer server({"--seed", "demo", "--daily-quota", "20"});
    ASSERT_TRUE(server.Ok());
    ASSERT_TRUE(RegisterMember(server.Host(), "quota01", 2));
    ASSERT_TRUE(SetPublishInterval(server.DbPath(), "quota01", 0));
    CliRunner cli(server.Host());
    ASSERT_EQ(cli.Login("quota01", "secret1").code, 0);
    TempDir files;
    const std::string csv = WriteNotices(files, "thirty.csv", 30, "配额测试");

    CliResult r =
        cli.Run({"publish", "--from", csv, "--report", files.File("report.csv")}, "", Lang::Zh);
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(Contains(r.err, "已发布 20/30")) << r.err;
    auto rows = ReportRows(files.File("report.csv"));
    ASSERT_EQ(rows.size(), 30u);
    for (int i = 0; i < 30; ++i) {
        const std::string want = i < 20 ? "published" : i == 20 ? "quota-full" : "not-sent";
        EXPECT_EQ(rows[i][1], want) << "row " << i + 1;
        EXPECT_EQ(rows[i][5], "配额测试 " + std::to_string(i + 1) + "号, 20GP");
    }
    EXPECT_EQ(rows[20][3], "AddFull");
    EXPECT_EQ(rows[29][3], "daily quota reached");
    EXPECT_EQ(DbInt(server.DbPath(), "SELECT count(*) FROM notices WHERE content LIKE '配额测试%'"),
              20);

    // The next day's quota (here: a larger one): the report is the input, and only the ten
    // rows left are sent, under their own numbers.
    ASSERT_TRUE(SetDailyQuota(server.DbPath(), "quota01", 40));
    CliResult rest = cli.Run({"publish", "--from", files.File("report.csv")});
    EXPECT_EQ(rest.code, 0) << rest.err;
    auto second = ReportRows(files.File("report.csv") + ".report.csv");
    ASSERT_EQ(second.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(second[i][0], std::to_string(21 + i));
        EXPECT_EQ(second[i][1], "published");
        EXPECT_EQ(second[i][5], "配额测试 " + std::to_string(21 + i) + "号, 20GP");
    }
    EXPECT_EQ(DbInt(server.DbPath(), "SELECT count(*) FROM notices WHERE content LIKE '配额测试%'"),
              30);
    EXPECT_EQ(cli.Run({"publish", "--from", files.File("report.csv") + ".report.csv"}).out,
              "nothing left to publish\n");
}

TEST(CliEndToEnd, TheGateWaitsWithAProgressLine) {
    TestServer server({"--seed", "demo"});
    ASSERT_TRUE(server.Ok());
    CliRunner cli(server.Host());
    // A clock the waits move on: the run waits for demo's 30 s without taking them.
    std::int64_t clock = 1'700'000'000;
    std::int64_t waited = 0;
    cli.now = [&] { return clock; };
    cli.pause = [&](std::chrono::milliseconds d) {
        clock += d.count() / 1000;
        waited += d.count() / 1000;
        return true;
    };
    ASSERT_EQ(cli.Login("demo", "demo123").code, 0);
    TempDir files;
    const std::string csv = WriteNotices(files, "three.csv", 3, "等待测试");
    CliResult r = cli.Run({"publish", "--from", csv});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(waited, 60);  // two intervals between three notices
    EXPECT_TRUE(Contains(r.err, "waiting 30 s for the publishing interval (notice 2/3, row 2)"))
        << r.err;

    // Reposts wait their minutes in the foreground; each is the same notice again.
    waited = 0;
    CliResult resent = cli.Run({"publish", "--text", "重发测试 外高桥 20GP", "--resend", "2:2",
                                "--report", files.File("resend.csv")});
    EXPECT_EQ(resent.code, 0) << resent.err;
    EXPECT_EQ(waited, 30 + 2 * 120);  // the interval after the file, then two times 2 min
    auto reposts = ReportRows(files.File("resend.csv"));
    ASSERT_EQ(reposts.size(), 3u);
    EXPECT_EQ(reposts[0][1], "published");
    EXPECT_EQ(reposts[1][1], "reposted");
    EXPECT_EQ(reposts[2][1], "reposted");
    EXPECT_EQ(DbInt(server.DbPath(), "SELECT count(*) FROM notices WHERE content LIKE '重发测试%'"),
              3);

    // The interval is the member's own: a login as another member starts with an open gate,
    // and a new login as the same member, even after another one, keeps it closed.
    ASSERT_EQ(cli.Run({"publish", "--text", "同一会员 先发一条", "--no-wait"}).code, 0);
    ASSERT_EQ(cli.Login("demo", "demo123").code, 0);
    EXPECT_EQ(cli.Run({"publish", "--text", "同一会员 再次登录", "--no-wait"}).code, 1);
    ASSERT_EQ(cli.Login("member01", "member01pw").code, 0);
    EXPECT_EQ(cli.Run({"publish", "--text", "另一会员 不必等待", "--no-wait"}).code, 0);
    ASSERT_EQ(cli.Login("demo", "demo123").code, 0);
    EXPECT_EQ(cli.Run({"publish", "--text", "同一会员 又登录", "--no-wait"}).code, 1);
    clock += 30;

    // Stopped in the wait before the second row (SIGINT): it is reported as not sent.
    const std::string more = WriteNotices(files, "more.csv", 2, "中断测试");
    cli.pause = [](std::chrono::milliseconds) { return false; };
    CliResult stopped = cli.Run({"publish", "--from", more});
    EXPECT_EQ(stopped.code, 1);
    auto rows = ReportRows(more + ".report.csv");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], "published");  // the interval had passed during the reposts
    EXPECT_EQ(rows[1][1], "not-sent");
    EXPECT_EQ(rows[1][3], "interrupted");
}

TEST(CliEndToEnd, WatchSeesAnotherMembersNoticeAndItsDealMark) {
    TestServer server({"--seed", "demo"});
    ASSERT_TRUE(server.Ok());
    const std::string host = server.Host();
    MemberSession guest = LoginSession(host, "guest2", "guest123");
    ASSERT_FALSE(guest.id.empty());

    CliRunner cli(host);
    std::ostringstream* seen = nullptr;  // the watch's output, read between its polls
    int polls = 0;
    std::string noticeId;
    std::istringstream in;
    std::ostringstream out, err;
    cli::CliContext c{in, out, err, cli.Http(), cli.Stop()};
    seen = &out;
    // The pauses between polls run on the watch's own thread: they publish as guest2, wait
    // for the notice to be told, deal it, and end the watch once the mark is told.
    c.pause = [&](std::chrono::milliseconds) {
        ++polls;
        const std::string text = seen->str();
        if (polls == 1) {
            PublishForm f;
            f.code = "深圳";
            f.startCity = "深圳";
            f.content = "观察测试 盐田 提 20GP";
            f.flag = guest.id;
            f.userName = "guest2";
            f.token = guest.token;
            EXPECT_EQ(Post(host, PublishTarget(f)), "AddOK");
        } else if (noticeId.empty()) {
            std::smatch m;
            if (std::regex_search(
                    text, m, std::regex(R"(\{"event":"notice","id":([0-9]+),[^\n]*观察测试)"))) {
                noticeId = m[1];
                MarkRequest deal = DealRequest(noticeId, std::stoll(guest.id), guest.token);
                EXPECT_EQ(cli.Http().Request(deal.verb, host, deal.path), "SetOK");
            }
        } else if (Contains(text, "{\"event\":\"dealt\",\"id\":" + noticeId + "}")) {
            return false;  // as SIGINT would
        }
        return polls < 40;
    };
    std::vector<std::string> argv = {"--host", host,       "--profile", cli.Profile().Path(),
                                     "watch",  "--region", "深圳",      "--interval",
                                     "1"};
    EXPECT_EQ(cli::RunCli(argv, c), 0) << err.str();
    ASSERT_FALSE(noticeId.empty()) << out.str();
    EXPECT_TRUE(Contains(out.str(), "{\"event\":\"dealt\",\"id\":" + noticeId + "}")) << out.str();
    // Only what came after the start: one notice line.
    const std::string told = out.str();
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 2) << told;
}

}  // namespace
}  // namespace velkor::test
