// The server as a process: options, clean stop, access log, persistence and the live feed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "options.h"
#include "server/board_db.h"
#include "server/board_requests.h"
#include "support/test_server.h"

namespace velkor::test {
namespace {

// Runs the server binary to its end; returns the exit status and the standard output.
std::pair<int, std::string> RunToEnd(const std::string& args) {
    // The command goes through the shell, so args is split on blanks, and 2>&1 merges standard
    // error into the captured text, so error messages are read from the same string as help text.
    std::string command = std::string(VELKOR_SERVER_BIN) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    // When popen cannot start the shell, the result is -1 with empty output, which matches none of
    // the statuses the tests expect.
    if (!pipe) return {-1, {}};
    std::string out;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    // pclose waits for the child and returns a wait status; a process ended by a signal has no
    // exit code, so it is reported as -1 and cannot pass for an expected status.
    int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Calls ParseOptions directly, with no process: a full valid set must fill the option fields, and
// each bad vector must give no options at all.
TEST(BoardOptions, ParseTable) {
    using server::ParseOptions;
    // --simulate=10 uses the joined form while the others pass their value as the next element, so
    // both spellings are covered; a listen port of 0 is accepted.
    auto ok = ParseOptions({"--listen", "0.0.0.0:0", "--seed", "demo", "--simulate=10",
                            "--registration", "review", "--daily-quota", "0"});
    ASSERT_TRUE(ok.options);
    EXPECT_EQ(ok.options->listenHost, "0.0.0.0");
    EXPECT_EQ(ok.options->listenPort, 0);
    EXPECT_TRUE(ok.options->seedDemo);
    EXPECT_EQ(ok.options->simulateSeconds, 10);
    EXPECT_TRUE(ok.options->reviewRegistrations);
    EXPECT_EQ(ok.options->dailyQuota, 0);
    // An empty argument vector also parses, and it leaves the default port at 8600.
    EXPECT_EQ(ParseOptions({}).options->listenPort, 8600);

    // Each vector is one rejection case: no port, a port above 65535, no host, unknown seed and
    // registration words, a zero, negative or missing simulate value, a non-numeric thread count,
    // an empty db path, host values with path or blank characters, and an unknown flag.
    for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
             {"--listen", "127.0.0.1"},
             {"--listen", "127.0.0.1:70000"},
             {"--listen", ":80"},
             {"--seed", "full"},
             {"--simulate", "0"},
             {"--simulate", "-5"},
             {"--simulate"},
             {"--registration", "closed"},
             {"--threads", "many"},
             {"--db", ""},
             {"--public-host", "evil.example/x#"},
             {"--public-host", "a b"},
             {"--verbose"},
         }) {
        // bad[0] is streamed with a failure, so the message names the option whose rejection did
        // not happen.
        EXPECT_FALSE(ParseOptions(bad).options) << bad[0];
    }
}

// Runs the real binary: --help exits 0 and documents --simulate, a malformed listen value exits 2
// and names the option, and a nonexistent regions path exits 1 and names the path.
TEST(BoardProcess, HelpBadOptionsAndMissingTables) {
    auto [helpStatus, help] = RunToEnd("--help");
    EXPECT_EQ(helpStatus, 0);
    EXPECT_NE(help.find("--simulate SECONDS"), std::string::npos);
    auto [badStatus, bad] = RunToEnd("--listen nowhere");
    EXPECT_EQ(badStatus, 2);
    EXPECT_NE(bad.find("--listen"), std::string::npos);
    auto [regionStatus, region] = RunToEnd("--regions /nonexistent --listen 127.0.0.1:0");
    EXPECT_EQ(regionStatus, 1);
    EXPECT_NE(region.find("/nonexistent"), std::string::npos);
}

// A notice published in the first run, the newest id and the notice count must all read the same
// in a second run on the same database file.
TEST(BoardProcess, StopsCleanlyAndKeepsItsDataForTheNextStart) {
    TestServer first({"--seed", "demo"});
    ASSERT_TRUE(first.Ok());
    std::string db = first.DbPath();
    PublishForm f;
    f.token = LoginSession(first.Host(), "demo", "demo123").token;
    f.content = "重启后仍在：外高桥提箱到太仓";
    ASSERT_EQ(Post(first.Host(), PublishTarget(f)), "AddOK");
    // Taken after the publish, so it holds member 1's newest id, which the second run must answer
    // unchanged.
    std::string latest = Get(first.Host(), "/vexor/client/GetInfo.asp?action=GetInfoID&Msg_Flag=1");
    // The count is read from the file itself; seeding the demo data a second time would raise it
    // in the second run.
    int64_t count = DbInt(db, "SELECT count(*) FROM notices");
    EXPECT_EQ(first.Stop(), 0);

    // The same database again, --seed given again: nothing is seeded twice.
    TestServer second({"--seed", "demo", "--db", db});
    ASSERT_TRUE(second.Ok());
    EXPECT_EQ(Get(second.Host(), "/vexor/client/GetInfo.asp?action=GetInfoID&Msg_Flag=1"), latest);
    EXPECT_EQ(DbInt(db, "SELECT count(*) FROM notices"), count);
    EXPECT_EQ(second.Stop(), 0);
}

// A new board file of generated notices appears whole or not at all: a load cut short leaves
// nothing at the board's path, the next load clears what it left, and the finished board is an
// ordinary one (its log in use, owner only) that a later load adds to in place.
TEST(BoardProcess, GeneratedBoardFileAppearsWhole) {
    // The probe server is started only for its temporary directory, where the generating child
    // writes its database.
    TestServer probe;
    ASSERT_TRUE(probe.Ok());
    const std::string db = probe.Dir() + "/generated.db";
    // The generator runs in a forked child with its output sent to /dev/null, so that SIGKILL can
    // end it mid-load with no chance to tidy up.
    pid_t cut = fork();
    ASSERT_GE(cut, 0);
    if (cut == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(VELKOR_SERVER_BIN, VELKOR_SERVER_BIN, "--listen", "127.0.0.1:0", "--db", db.c_str(),
                "--generate", "2000000", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Waits until the .loading file exists and holds at least 1 MiB (1 << 20 bytes), which shows
    // the load is under way, or until 30 seconds have passed.
    struct stat st {};
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((::stat((db + ".loading").c_str(), &st) != 0 || st.st_size < (1 << 20)) &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(cut, SIGKILL);
    ::waitpid(cut, nullptr, 0);
    // After the kill, the partial .loading file must still be there and nothing may be at the
    // board's own path.
    EXPECT_EQ(::stat((db + ".loading").c_str(), &st), 0) << "the load never started";
    EXPECT_NE(::stat(db.c_str(), &st), 0) << "a half-made board is in place";

    {
        // A new process on the same path, with a smaller count, must discard the leftover .loading
        // file and finish a board of exactly 12000 notices.
        TestServer server({"--db", db, "--generate", "12000"});
        ASSERT_TRUE(server.Ok());
        EXPECT_NE(::stat((db + ".loading").c_str(), &st), 0);
        ASSERT_EQ(::stat(db.c_str(), &st), 0);
        // Masking with 0777 keeps the permission bits; only the owner's read and write bits may be
        // set.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(DbInt(db, "SELECT count(*) FROM notices"), 12000);
        EXPECT_EQ(DbText(db, "PRAGMA journal_mode"), "wal");
        EXPECT_EQ(server.Stop(), 0);
    }
    // --generate on an existing board adds to it: 12000 plus 300 gives 12300.
    TestServer more({"--db", db, "--generate", "300"});
    ASSERT_TRUE(more.Ok());
    EXPECT_EQ(DbInt(db, "SELECT count(*) FROM notices"), 12300);
}

TEST(BoardProcess, AccessLogHasOneLinePerRequest) {
    TestServer probe;
    ASSERT_TRUE(probe.Ok());
    // The inner block ends the server's life before the log is read.
    std::string log = probe.Dir() + "/access.log";
    {
        TestServer server({"--access-log", log});
        ASSERT_TRUE(server.Ok());
        Exchange(server.Host(), "GET", "/vexor/client/checkhost.htm");
        // An unknown action answers 400, and the escaped Code value must be logged exactly as it
        // was sent.
        Exchange(server.Host(), "POST", "/vexor/client/GetInfo.asp?action=Nope&Code=%C9%CF");
    }
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    // The whole line must match, and the target must be a single non-blank token.
    std::regex form(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} 127\.0\.0\.1 (GET|POST) \S+ \d{3})");
    for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, form)) << line;
    // Each line is written when its request is done, so two quick requests may swap places.
    std::string all = lines[0] + "\n" + lines[1];
    EXPECT_NE(all.find("GET /vexor/client/checkhost.htm 200"), std::string::npos);
    EXPECT_NE(all.find("POST /vexor/client/GetInfo.asp?action=Nope&Code=%C9%CF 400"),
              std::string::npos);
}

// A 0644 log left in place, a password change, a failed login, escaped parameter names and a
// registration: every file must end up owner-only, and the log must hold none of the values sent.
TEST(BoardProcess, AccessLogAndDatabaseAreTheOwnersAndHoldNoSecrets) {
    TestServer probe;
    ASSERT_TRUE(probe.Ok());
    std::string log = probe.Dir() + "/secrets.log";
    std::string db = probe.Dir() + "/secrets.db";
    // A log an older run left readable by everyone is closed to others too.
    std::ofstream(log) << "";
    ::chmod(log.c_str(), 0644);
    std::string token;
    {
        TestServer server({"--seed", "demo", "--access-log", log, "--db", db});
        ASSERT_TRUE(server.Ok());
        MemberSession demo = LoginSession(server.Host(), "demo", "demo123");
        token = demo.token;
        ASSERT_FALSE(token.empty());
        EXPECT_EQ(
            Post(server.Host(), WithToken("/vexor/client/Register.asp?action=ModifyRegPWD&thisid=" +
                                              demo.id + "&password=newpass9",
                                          token)),
            "ModifySuccess");
        // A failed login whose parameter is spelled PassWord; its value must be masked all the
        // same.
        Post(server.Host(),
             "/vexor/client/client_login.asp?action=Login_Client&loginSign=0&"
             "username=demo&PassWord=typed99");
        // Escaped names are the same parameters to the scripts, and to the log.
        Get(server.Host(), "/vexor/client/GetFrindInfo.asp?action=GetFrindInfo&UserID=" + demo.id +
                               "&%53essionToken=" + token + "&%70assword=escaped77");
        // A registration's personal data stays out of the log too.
        NewMember logged{"logged1", "pwlog77", "日志物流有限公司", "13912345678", "021-55512345"};
        logged.mobile2 = "13987654321";
        logged.email = "who@example.com";
        logged.address = "浦东新区秘密路9号";
        EXPECT_EQ(Post(server.Host(), logged.Target()), "RegSuccess");
        // Checked while the server runs, because SQLite may remove the -wal and -shm files when
        // the last connection closes.
        for (const std::string& file : {log, db, db + "-wal", db + "-shm"}) {
            struct stat st {};
            ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
            EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
        }
    }
    std::ifstream in(log);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A masked parameter keeps its name as sent and has its value replaced by ***: the demo login,
    // the password change with its token, the mixed-case failed login and the registration's
    // postcard.
    EXPECT_NE(all.find("username=demo&password=***"), std::string::npos) << all;
    EXPECT_NE(all.find("&password=***&SessionToken=***"), std::string::npos) << all;
    EXPECT_NE(all.find("PassWord=***"), std::string::npos) << all;
    EXPECT_NE(all.find("postcard=***"), std::string::npos) << all;
    // 55512345 is the landline without its area code, so it is found whether or not the 021-
    // prefix was logged; the address is searched for in escaped form, as the target carried it.
    for (const std::string& secret : std::vector<std::string>{
             "demo123", "newpass9", "typed99", "escaped77", "pwlog77", "13912345678", "55512345",
             "13987654321", "example.com", "11010519491231002X", Esc("浦东新区秘密路9号")}) {
        EXPECT_EQ(all.find(secret), std::string::npos) << secret;
    }
    EXPECT_EQ(all.find(token), std::string::npos);
}

// With --simulate 1, a wait of 3.5 seconds must bring at least two new notices after the max id
// read at the start, and demo's first friend must show as online.
TEST(BoardProcess, LiveFeedPublishesAndKeepsDemoFriendsOnline) {
    TestServer server({"--seed", "demo", "--simulate", "1"});
    ASSERT_TRUE(server.Ok());
    // This max id becomes GetNewDatas' maxid, so only notices published after this read are
    // counted.
    int64_t before = DbInt(server.DbPath(), "SELECT max(id) FROM notices");
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    std::string fresh =
        Get(server.Host(), "/vexor/client/GetInfo.asp?action=GetNewDatas&Code=" + Esc("全国信息") +
                               "&inType=8&maxid=" + std::to_string(before));
    EXPECT_GE(Records(fresh, false).size(), 2u);
    std::string token = LoginSession(server.Host(), "demo", "demo123").token;
    auto friends = Records(
        Get(server.Host(),
            WithToken("/vexor/client/GetFrindInfo.asp?action=GetFrindInfo&UserID=1", token)),
        false);
    ASSERT_FALSE(friends.empty());
    // Field 4 of the friend record is passed as GetOnLineSign's userid, and the expected reply is
    // 1.
    EXPECT_EQ(Get(server.Host(), "/vexor/client/ChatInfo.asp?action=GetOnLineSign&userid=" +
                                     Fields(friends[0])[4]),
              "1");
    EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace velkor::test
