/*
 * Exercises the platform helpers against the real system: formatting times and reading numbers,
 * random draws, and the paths the client derives for its session lock, its executable and its
 * autostart entry. Other tests start real processes with fork and exec and check how they are
 * killed or how a configured command is run. The last test checks which temporary files a cleanup
 * removes. Environment variables are changed only through ScopedEnv, and files are written only
 * inside a TempDir, so each test leaves the process and the file system as it found them.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/autostart.h"
#include "platform/clock_text.h"
#include "platform/processes.h"
#include "platform/random.h"
#include "platform/session_lock.h"
#include "support/temp_dir.h"
#include "wire/c_number.h"

namespace velkor {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back.
struct ScopedEnv {
    // The old value is saved only if the variable was set; a null value unsets it. On destruction
    // the saved value is restored, or the variable is unset if there was none. The name pointer
    // must outlive the object.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }
    const char* name_;
    std::optional<std::string> old_;
};

TEST(FormatTime, KindsAndPadding) {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from zero, so 2 means March. Month, day and hour are not
    // padded, while minutes and seconds always have two digits. Kind 0 gives date and time, 1 the
    // date, 2 the time, and an unknown kind such as 7 gives "".
    t.tm_year = 2012 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 2;
    EXPECT_EQ(FormatTime(0, t), "2012-3-7 9:05:02");
    EXPECT_EQ(FormatTime(1, t), "2012-3-7");
    EXPECT_EQ(FormatTime(2, t), "9:05:02");
    EXPECT_EQ(FormatTime(7, t), "");
    t.tm_mon = 11, t.tm_mday = 31, t.tm_hour = 0, t.tm_min = 10, t.tm_sec = 59;
    EXPECT_EQ(FormatTime(0, t), "2012-12-31 0:10:59");
    EXPECT_TRUE(
        std::regex_match(FormatNow(0), std::regex(R"(\d{4}-\d{1,2}-\d{1,2} \d{1,2}:\d\d:\d\d)")));
}

// Reads like atoll: leading blanks and one sign, then digits up to the first other character. No
// hex, so "0x10" gives 0, and no blank after the sign, so "- 1" gives 0. Too large a value is
// clamped to LLONG_MAX, or to INT_MAX for CAtoi.
TEST(CNumber, ReadsLikeAtoi) {
    struct Case {
        const char* text;
        long long value;
    } cases[] = {{"12abc", 12}, {"  -7", -7}, {"+3", 3},  {"", 0},
                 {"abc", 0},    {"0x10", 0},  {"- 1", 0}, {"99999999999999999999", LLONG_MAX},
                 {"\t42 1", 42}};
    for (const auto& c : cases) EXPECT_EQ(CAtoll(c.text), c.value) << c.text;
    EXPECT_EQ(CAtoi("99999999999"), INT_MAX);

    long long v = 0;
    // Stricter than CAtoll: blanks may surround the number, but the whole text must be one decimal
    // number that fits; anything else returns false.
    EXPECT_TRUE(ParseDecimal(" 42 ", v));
    EXPECT_EQ(v, 42);
    for (const char* bad : {"", "-", "4 2", "1 OR 1=1", "12abc", "99999999999999999999"}) {
        EXPECT_FALSE(ParseDecimal(bad, v)) << bad;
    }
}

// Over 200 draws below 2, both values must occur; a bound of zero or less gives 0.
TEST(RandomBelow, StaysInRangeAndVaries) {
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        int r = RandomBelow(2);
        ASSERT_TRUE(r == 0 || r == 1);
        seen.insert(r);
    }
    EXPECT_EQ(seen.size(), 2u);  // draws within one second differ
    EXPECT_EQ(RandomBelow(0), 0);
    EXPECT_EQ(RandomBelow(-3), 0);
}

// An absolute runtime directory gives <dir>/<name>.lock; otherwise the temp directory gives
// <name>-<uid>-<display>.lock. In the display, ':' and '/' become '_', the screen part after the
// dot is dropped, an empty display becomes "nodisplay", and an empty temp directory becomes /tmp.
TEST(SessionLockPath, RuntimeDirElseUserAndDisplay) {
    struct Case {
        SessionPlaces places;
        const char* path;
    } cases[] = {
        {{"/run/user/1000", ":0", "/tmp", 1000}, "/run/user/1000/velkor.lock"},
        {{"", ":0", "/tmp", 1000}, "/tmp/velkor-1000-_0.lock"},
        {{"", ":0.1", "/tmp", 1000}, "/tmp/velkor-1000-_0.lock"},  // same display, other screen
        {{"", ":1", "/tmp", 1000}, "/tmp/velkor-1000-_1.lock"},
        {{"", "localhost:10.0", "/var/tmp", 7}, "/var/tmp/velkor-7-localhost_10.lock"},
        {{"", "wayland-0", "/tmp", 1000}, "/tmp/velkor-1000-wayland-0.lock"},
        {{"", "../../x/y", "/tmp", 1000}, "/tmp/velkor-1000-.._.._x_y.lock"},  // stays in /tmp
        {{"", "", "", 0}, "/tmp/velkor-0-nodisplay.lock"},
        {{"relative/dir", ":2", "/tmp", 5}, "/tmp/velkor-5-_2.lock"},  // not a usable runtime dir
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SessionLockPath(c.places, "velkor"), c.path) << c.places.display;
    }
}

// The path must be absolute and name the test binary, and the name read back for this process's
// pid must agree.
TEST(ModulePath, NamesThisExecutable) {
    std::string path = ModulePath();
    EXPECT_EQ(path.front(), '/');
    EXPECT_EQ(fs::path(path).filename(), "velkor_tests");
    EXPECT_EQ(ProcessExecutableName(getpid()), "velkor_tests");
}

TEST(RegisterAutoStart, WritesAnXdgEntry) {
    test::TempDir dir;
    // XDG_CONFIG_HOME points into the temp directory, so the entry is written to
    // cfg/autostart/<name>.desktop there; a path with a space is quoted in Exec.
    ScopedEnv config("XDG_CONFIG_HOME", (dir.Path() + "/cfg").c_str());
    ASSERT_TRUE(RegisterAutoStart("VelkorClient", "/opt/my app/velkor"));
    EXPECT_EQ(AutoStartEntryPath("VelkorClient"), dir.File("cfg/autostart/VelkorClient.desktop"));
    EXPECT_EQ(dir.Read("cfg/autostart/VelkorClient.desktop"),
              "[Desktop Entry]\nType=Application\nName=VelkorClient\n"
              "Exec=\"/opt/my app/velkor\"\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");

    // Every start writes it again; special characters are quoted for the Exec rules.
    ASSERT_TRUE(RegisterAutoStart("VelkorClient", "/opt/a\"$b%\\c/velkor"));
    // For the path /opt/a"$b%\c/velkor the entry holds Exec="/opt/a\\"\\$b%%\\\\c/velkor": each
    // backslash escape for the quoted Exec value is doubled again, and '%' becomes "%%".
    EXPECT_NE(dir.Read("cfg/autostart/VelkorClient.desktop")
                  .find("Exec=\"/opt/a\\\\\"\\\\$b%%\\\\\\\\c/velkor\"\n"),
              std::string::npos)
        << dir.Read("cfg/autostart/VelkorClient.desktop");
    // Writing the entry again replaces it, so the directory still holds one file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path() + "/cfg/autostart"), {}), 1);

    // Names that are empty, "..", contain a slash or a newline are refused, and so is a command
    // containing a newline.
    for (const char* name : {"", "..", "a/b", "a\nb"}) {
        EXPECT_FALSE(RegisterAutoStart(name, "/bin/true")) << name;
    }
    EXPECT_FALSE(RegisterAutoStart("X", "/bin/true\nExec=/bin/evil"));
}

TEST(KillProcessByName, KillsOnlyAnExactMatch) {
    test::TempDir dir;
    // A copy of sleep with its own name, so that only the child started here can match the name.
    std::string exe = dir.Path() + "/velkor-kill-probe";
    fs::copy_file("/bin/sleep", exe);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(exe.c_str(), "velkor-kill-probe", "30", nullptr);
        _exit(127);
    }
    // Wait until the child runs the copied program.
    for (int i = 0; i < 500 && ProcessExecutableName(child) != "velkor-kill-probe"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A prefix of the name or a different case must not match. After the kill, waitpid shows
    // SIGKILL, and a second call finds nothing to kill.
    EXPECT_FALSE(KillProcessByName("velkor-kill-prob"));
    EXPECT_FALSE(KillProcessByName("VELKOR-KILL-PROBE"));
    EXPECT_TRUE(KillProcessByName("velkor-kill-probe"));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_FALSE(KillProcessByName("velkor-kill-probe"));
}

TEST(NetPhoneCommand, RunsTheConfiguredCommandWithTheText) {
    test::TempDir dir;
    ScopedEnv none("VELKOR_NETPHONE_CMD", nullptr);
    // With the variable unset, no command is configured and the call returns false.
    EXPECT_FALSE(NetPhoneCommand("13800000000"));

    // The text is one argument, whatever it holds.
    std::string target = dir.Path() + "/call 'to' $HOME;x";
    ScopedEnv cmd("VELKOR_NETPHONE_CMD", "touch");
    ASSERT_TRUE(NetPhoneCommand(target));
    // The file may appear only after the call returns, so the test polls for it for up to 2.5 s.
    for (int i = 0; i < 500 && !fs::exists(target); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(fs::exists(target));
    // The single entry with the exact name shows the quotes, $HOME and ';' were passed through
    // untouched rather than interpreted.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 1);
}

TEST(RemoveLeftOverTemporaries, RemovesOnlyThoseOfDeadProcessesAndItsOwn) {
    test::TempDir dir;
    // A process that has ended: its pid is free.
    pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child), own = std::to_string(getpid());
    const std::string live = std::to_string(getppid());
    for (const std::string& name : std::vector<std::string>{
             "Cfg.dat", "Cfg.dat.tmp." + dead + ".3", "Cfg.dat.tmp." + own + ".0",
             "Cfg.dat.tmp." + dead + ".4-journal", "Cfg.dat.tmp." + live + ".1",
             "Cfg.dat.tmp." + live + ".1-journal", "Cfg.dat.tmp.x.1", "Cfg.dat.tmp." + dead,
             "Cfg.dat.bak", "Other.dat.tmp." + dead + ".2"}) {
        dir.Write(name, "password=secret");
    }
    EXPECT_EQ(RemoveLeftOverTemporaries(dir.File("Cfg.dat")), 3);
    std::vector<std::string> kept = {"Cfg.dat",
                                     "Cfg.dat.bak",
                                     "Cfg.dat.tmp." + dead,
                                     "Cfg.dat.tmp." + live + ".1",
                                     "Cfg.dat.tmp." + live + ".1-journal",
                                     "Cfg.dat.tmp.x.1",
                                     "Other.dat.tmp." + dead + ".2"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(dir.Entries(), kept);
}

}  // namespace
}  // namespace velkor
