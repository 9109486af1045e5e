// The velkor-cli program itself: its exit codes, and watch ending cleanly on SIGINT.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_server.h"

// Passed to posix_spawn so that the program gets the test's environment.
extern char** environ;

namespace velkor::test {
namespace {

// The program with its standard output on a pipe (standard input and error from /dev/null
// and to it).
class CliProcess {
  public:
    // If the pipe cannot be made, the object is left with no process and no output descriptor.
    explicit CliProcess(std::vector<std::string> args) {
        args.insert(args.begin(), VELKOR_CLI_BIN);
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // The child keeps only the write end. Together with the parent closing its copy below,
        // this lets a read see end of file once the program exits.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // The test runner may have SIGINT ignored; the program gets the default.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        // SIGINT and SIGTERM are reset to their default actions and the mask is emptied, so
        // Signal(SIGINT) reaches the program even when the test runner ignores or blocks it.
        posix_spawnattr_setsigdefault(&attr, &defaults);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        std::vector<char*> argv;
        // posix_spawn needs non-const char*; the strings in args outlive the call.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // When spawning fails, pid_ is -1, so the destructor kills and waits for nothing.
        if (posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        ::close(fds[1]);
        out_ = fds[0];
    }
    // A program still running is killed and reaped so that it does not outlive the test.
    ~CliProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }

    // Reads until the output holds `part` or ten seconds pass.
    bool WaitForOutput(const std::string& part) {
        // 100 polls of at most 100 ms give the ten seconds. End of file or a read error stops the
        // loop early.
        for (int i = 0; i < 100 && output_.find(part) == std::string::npos; ++i) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) break;
            output_.append(buf, static_cast<size_t>(n));
        }
        return output_.find(part) != std::string::npos;
    }

    // The exit code; -1 when it did not end by itself within ten seconds.
    int Wait() {
        // 1000 tries 10 ms apart give the ten seconds. Death by a signal is reported like a shell
        // does, as 128 plus the signal number, so an unhandled SIGINT would show as 130.
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                // Cleared so that the destructor does not signal a process that has already been
                // reaped.
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::usleep(10000);
        }
        return -1;
    }

    void Signal(int sig) { ::kill(pid_, sig); }
    const std::string& Output() const { return output_; }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

TEST(CliProcess, ExitCodesAndACleanEndOfWatchOnInterrupt) {
    TestServer server({"--seed", "demo", "--simulate", "1"});
    ASSERT_TRUE(server.Ok());
    TempDir profile;
    const std::vector<std::string> base = {"--host", server.Host(), "--profile", profile.Path()};
    struct Case {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{"nums"}, 0},
        {{"list", "--format", "json"}, 0},
        {{"list", "--page", "x"}, 2},
        {{"bogus"}, 2},
        {{"login", "demo"}, 2},  // no terminal and no --password-stdin
        {{"collections"}, 2},
        {{"show", "99999999"}, 1},
    };
    // Each case starts a new process with the shared host and profile and checks only its exit
    // code.
    for (const Case& c : cases) {
        std::vector<std::string> args = base;
        args.insert(args.end(), c.args.begin(), c.args.end());
        CliProcess p(args);
        EXPECT_EQ(p.Wait(), c.code) << c.args[0];
    }
    // An address with no server behind it must end in the network failure code 4.
    CliProcess unreachable({"--host", "127.0.0.1:1", "--profile", profile.Path(), "nums"});
    EXPECT_EQ(unreachable.Wait(), 4);

    std::vector<std::string> args = base;
    args.insert(args.end(), {"watch", "--interval", "1"});
    CliProcess watch(args);
    // Waits for the first notice line so that the interrupt arrives while watch is running. An
    // exit code of 0 shows that the program handled SIGINT as a normal end rather than dying from
    // it.
    ASSERT_TRUE(watch.WaitForOutput("{\"event\":\"notice\"")) << watch.Output();
    watch.Signal(SIGINT);
    EXPECT_EQ(watch.Wait(), 0);
}

}  // namespace
}  // namespace velkor::test
