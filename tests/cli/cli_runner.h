/*
 * Helpers for tests that run velkor-cli in-process and set up members on a test server. CliRunner
 * puts --host and a temporary --profile in front of each command line, calls RunCli with string
 * streams, and returns the exit code and both outputs in a CliResult. One runner keeps its HTTP
 * client, stop object and profile directory across runs, so the session a Login writes is used by
 * later Run calls. RegisterMember posts a registration to the server. SetPublishInterval and
 * SetDailyQuota write one of a member's numbers straight into the server's SQLite database.
 */
#pragma once
// Runs velkor-cli's commands in-process against a server, with the output captured: the same
// code path as the program (RunCli), a real transport, a profile in a temporary directory.

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "net/http_client.h"
#include "server/board_requests.h"
#include "support/temp_dir.h"

namespace velkor::test {

struct CliResult {
    int code = -1;
    std::string out, err;
};

class CliRunner {
  public:
    explicit CliRunner(std::string host) : host_(std::move(host)) {}

    // Each run gets fresh streams and a fresh context, but the runner's http_, stop_ and profile
    // are shared, so state kept in the profile carries over between runs. The test's now and pause
    // replace the context's own only when they are set.
    CliResult Run(std::vector<std::string> args, const std::string& input = {},
                  cli::Lang lang = cli::Lang::En) {
        std::istringstream in(input);
        std::ostringstream out, err;
        cli::CliContext c{in, out, err, http_, stop_};
        c.lang = lang;
        if (now) c.now = now;
        if (pause) c.pause = pause;
        std::vector<std::string> argv = {"--host", host_, "--profile", profile_.Path()};
        argv.insert(argv.end(), args.begin(), args.end());
        int code = cli::RunCli(argv, c);
        return {code, out.str(), err.str()};
    }

    CliResult Login(const std::string& name, const std::string& password) {
        // --password-stdin reads the password as a line of standard input, so it gets a trailing
        // newline.
        return Run({"login", name, "--password-stdin"}, password + "\n");
    }

    const TempDir& Profile() const { return profile_; }
    HttpClient& Http() { return http_; }
    StoppablePause& Stop() { return stop_; }

    // Replaces the clock and the pauses of the gate and the watch.
    std::function<std::int64_t()> now;
    std::function<bool(std::chrono::milliseconds)> pause;

  private:
    std::string host_;
    TempDir profile_;
    HttpClient http_;
    StoppablePause stop_;
};

// Registers a member on the test server (open registration) with a unique telephone.
inline bool RegisterMember(const std::string& host, const std::string& name, int n) {
    // n is added to fixed bases so each member gets its own numbers: n = 1 gives tel 021-61000001
    // and mobile 13710000001. The password is always secret1, which the tests then log in with.
    const std::string tel = "021-6" + std::to_string(1000000 + n);
    const std::string mobile = "137" + std::to_string(10000000 + n);
    std::string target = "/vexor/client/Register.asp?action=Reg&username=" + Esc(name) +
                         "&password=secret1&name1=" + Esc("李明") + "&usertype=1&sex=" + Esc("女") +
                         "&company=" + Esc("上海明达货运代理有限公司") +
                         "&province=" + Esc("上海市") + "&city=" + Esc("上海") +
                         "&url=&sj=" + mobile + "&tel=" + tel +
                         "&tel1=&sj1=&email=" + "&address=" + Esc("上海市浦东新区杨高北路1号") +
                         "&post=200137&postcard=" + Esc("11010519491231002X") + "&qq=10001" +
                         "&town=" + Esc("浦东新区");
    // Registration counts as done only when the reply is exactly RegSuccess.
    return Post(host, target) == "RegSuccess";
}

// Sets a member's number in the server's database (the server reads its members from there).
inline bool SetMemberNumber(const std::string& dbPath, const std::string& name,
                            const std::string& column, int value) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(dbPath.c_str(), &db) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    // A column name cannot be bound as a parameter, so it is joined into the SQL text; the value
    // and the user name are bound. The 5 s busy timeout lets the update wait while the running
    // server holds the database lock.
    ok =
        ok && sqlite3_busy_timeout(db, 5000) == SQLITE_OK &&
        sqlite3_prepare_v2(db, ("UPDATE members SET " + column + " = ? WHERE username = ?").c_str(),
                           -1, &st, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_bind_int(st, 1, value);
        sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        // The result is true only when exactly one row changed, so an unknown user name gives
        // false.
        ok = sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(db) == 1;
    }
    // Finalize and close run on every path, including after a failed open or prepare.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok;
}

inline bool SetPublishInterval(const std::string& dbPath, const std::string& name, int seconds) {
    return SetMemberNumber(dbPath, name, "publish_interval", seconds);
}
inline bool SetDailyQuota(const std::string& dbPath, const std::string& name, int count) {
    return SetMemberNumber(dbPath, name, "daily_quota", count);
}

}  // namespace velkor::test
