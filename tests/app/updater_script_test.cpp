// The updater script that finishes an update: waits for the client, swaps the executable
// for the new build (keeping its mode) and starts it again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/temp_dir.h"

namespace velkor {
namespace {

namespace fs = std::filesystem;

// The script under test lives in the source tree, so VELKOR_SOURCE_DIR must be defined when this
// test is built.
const std::string kScript = std::string(VELKOR_SOURCE_DIR) + "/res/updater/velkor-updater.sh";

// Sets the exact mode after writing, so each file's permissions do not depend on the umask.
void WriteFile(const fs::path& p, const std::string& text, fs::perms mode) {
    std::ofstream(p, std::ios::binary) << text;
    fs::permissions(p, mode);
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class UpdaterScript : public ::testing::Test {
  protected:
    // The old client gets mode 0750 and the new build 0644. When run, each writes its own word and
    // arguments to bin/started, which shows which one the updater launched.
    void SetUp() override {
        fs::create_directories(root_.File("bin"));
        fs::create_directories(root_.File("profile"));
        WriteFile(bin("velkor"), "#!/bin/sh\necho old \"$@\" > \"$(dirname \"$0\")/started\"\n",
                  fs::perms(0750));
        WriteFile(bin("velkor.CRS"), "#!/bin/sh\necho new \"$@\" > \"$(dirname \"$0\")/started\"\n",
                  fs::perms(0644));
    }

    fs::path bin(const char* name) const { return fs::path(root_.File("bin")) / name; }

    // Runs the updater while a stand-in client lives for clientMs; returns its exit code.
    int Run(int clientMs, const std::string& extraArgs = "--profile P --host h:1") {
        // The forked child stands in for the running client: it only sleeps clientMs and exits.
        // Its pid is what the script is told to wait on.
        pid_t client = fork();
        if (client == 0) {
            ::usleep(clientMs * 1000);
            ::_exit(0);
        }
        // The child is reaped on a thread while std::system blocks, so it does not linger as a
        // zombie after it exits.
        std::thread reaper([client] { ::waitpid(client, nullptr, 0); });
        // The script gets the client pid, the bin and profile directories, then extra arguments
        // that reach the restarted client. Its stderr is discarded.
        std::string cmd = "/bin/sh '" + kScript + "' " + std::to_string(client) + " '" +
                          root_.File("bin") + "' '" + root_.File("profile") + "' " + extraArgs +
                          " 2>/dev/null";
        int status = std::system(cmd.c_str());
        reaper.join();
        // A shell ended by a signal gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The restarted client writes "started"; it runs detached, so wait for it a little.
    std::string Started() const {
        // Polls up to 100 times at 20 ms, about 2 s in all, then waits once more so the writer can
        // finish its line.
        for (int i = 0; i < 100 && !fs::exists(bin("started")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return fs::exists(bin("started")) ? ReadFile(bin("started")) : "";
    }

    test::TempDir root_;
};

TEST_F(UpdaterScript, WaitsReplacesKeepsModeAndRestarts) {
    // The name must come from the [ system ] section, read regardless of case, spaces around
    // brackets, key and value, and CRLF endings. The PName under [UserInfo] must be ignored.
    WriteFile(root_.File("profile/Cfg.dat"),
              "[UserInfo]\r\nPName=other\r\n[ system ]\r\nPNAME = velkor \r\n", fs::perms(0600));
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(300), 0);
    // The client lives 300 ms, so at least 250 ms passing shows the script waited for it.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(250));
    EXPECT_EQ(Started(), "new --profile P --host h:1\n");
    EXPECT_FALSE(fs::exists(bin("velkor.CRS")));
    // The replaced executable keeps the old file's mode 0750, not the new build's 0644.
    EXPECT_EQ(fs::status(bin("velkor")).permissions() & fs::perms::all, fs::perms(0750));
}

// A name with a path part, no name at all, or a missing new build must make the script fail. The
// old client must stay in place and nothing may be started.
TEST_F(UpdaterScript, TouchesNothingWithoutUsableNames) {
    struct Case {
        const char* cfg;
        bool removeNewBuild;
    } cases[] = {
        {"[System]\r\nPName=../etc/velkor\r\n", false},
        {"[System]\r\n", false},
        {"[System]\r\nPName=velkor\r\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cfg);
        WriteFile(root_.File("profile/Cfg.dat"), c.cfg, fs::perms(0600));
        // This is the last case, so the earlier cases still have the new build when they run.
        if (c.removeNewBuild) fs::remove(bin("velkor.CRS"));
        EXPECT_NE(Run(10), 0);
        EXPECT_NE(ReadFile(bin("velkor")).find("old"), std::string::npos);
        EXPECT_FALSE(fs::exists(bin("started")));
    }
}

}  // namespace
}  // namespace velkor
