/*
 * Forks and execs the server binary with --db and --listen filled in, and learns the bound port by
 * reading the child's stdout for its "listening on host:port" line. Stop, Kill and Restart share
 * pid_, port_ and lastPort_. Stop and Kill reap the child and clear port_, while lastPort_
 * survives so Restart can relaunch on the same port with the saved arguments. The destructor stops
 * the child before removing the temporary directory that holds the database.
 */
#include "support/test_server.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace velkor::test {
namespace {

bool HasOption(const std::vector<std::string>& args, const std::string& name) {
    return std::any_of(args.begin(), args.end(), [&](const std::string& a) {
        // This matches both "--db value" and "--db=value"; rfind from position 0 is a prefix test.
        return a == name || a.rfind(name + "=", 0) == 0;
    });
}

// Reads the first line from fd, giving up after the deadline.
std::string ReadLine(int fd, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // One byte is read at a time so nothing after the newline is taken from the pipe. A
        // timeout, EOF or read error returns empty, the same as an empty line.
        if (left.count() <= 0) return {};
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
        char c;
        if (read(fd, &c, 1) != 1) return {};
        if (c == '\n') return line;
        line += c;
    }
}

}  // namespace

TestServer::TestServer(std::vector<std::string> args) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velkor-server-XXXXXX").string();
    // On failure dir_ stays empty and nothing is launched, so Ok() is false.
    if (!mkdtemp(pattern.data())) return;
    dir_ = pattern;
    if (!HasOption(args, "--db")) args.insert(args.begin(), {"--db", DbPath()});
    args_ = args;
    if (!HasOption(args, "--listen")) args.insert(args.begin(), {"--listen", "127.0.0.1:0"});
    Launch(std::move(args));
}

bool TestServer::Restart() {
    // Refuses while a child is still running, or when no earlier run ever reported a port.
    if (pid_ > 0 || lastPort_ <= 0) return false;
    std::vector<std::string> args = args_;
    if (!HasOption(args, "--listen")) {
        args.insert(args.begin(), {"--listen", "127.0.0.1:" + std::to_string(lastPort_)});
    }
    Launch(std::move(args));
    return Ok();
}

void TestServer::Launch(std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) return;
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // A test that dies without its destructors must not leave the server running: it
        // would keep the test's output open and hold up ctest until its time-out.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no death signal would ever come, so the
        // child compares its parent pid and exits.
        if (getppid() != parent) _exit(1);
        // Only stdout goes to the pipe; stderr stays inherited.
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        std::string bin = VELKOR_SERVER_BIN;
        argv.push_back(bin.data());
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // execv returns only on failure, and 127 then marks the exec as failed.
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    // The parent drops the write end so ReadLine sees EOF once the child exits.
    close(out[1]);
    if (pid_ > 0) {
        // Seeding the demo board takes a moment on a busy machine.
        // Lines about a bulk load may come first.
        const std::string prefix = "listening on ";
        std::string line;
        // It reads at most 8 lines, each with its own 30 s limit, and skips lines that lack the
        // prefix; an empty read stops the search.
        for (int i = 0; i < 8 && line.rfind(prefix, 0) != 0; ++i) {
            line = ReadLine(out[0], std::chrono::seconds(30));
            if (line.empty()) break;
        }
        size_t colon = line.rfind(':');
        if (line.rfind(prefix, 0) == 0 && colon != std::string::npos) {
            port_ = std::atoi(line.c_str() + colon + 1);
            lastPort_ = port_;
        }
    }
    close(out[0]);
}

TestServer::~TestServer() {
    Stop();
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

std::string TestServer::Host() const { return "127.0.0.1:" + std::to_string(port_); }

int TestServer::Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    // It polls 500 times at 10 ms, about 5 s, before escalating to SIGKILL.
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            port_ = 0;
            // A child ended by a signal rather than by exit also reports -1.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    port_ = 0;
    return -1;
}

void TestServer::Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    port_ = 0;
}

}  // namespace velkor::test
