// velkor-cli: the board from scripts and terminals. SIGINT and SIGTERM end waits and the watch
// cleanly; a request in flight is left to finish (each has its time-out), so a publication
// the server took is never reported as failed.

#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <thread>

#include "cli/commands.h"
#include "net/http_client.h"

namespace {

std::optional<std::string> AskPassword(std::string_view prompt) {
    if (!::isatty(STDIN_FILENO)) return std::nullopt;
    std::cerr << prompt << std::flush;
    termios old{};
    const bool restore = ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (restore) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (restore) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    std::cerr << '\n';
    if (!got) return std::nullopt;
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    // Signals are taken by one thread, before any other thread starts.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    velkor::StoppablePause stop;
    std::thread([&stop, set] {
        int signal = 0;
        sigwait(&set, &signal);
        stop.RequestStop();
    }).detach();

    velkor::HttpClient http;
    velkor::cli::CliContext context{std::cin, std::cout, std::cerr, http, stop};
    context.lang = velkor::cli::LangFromEnvironment(
        std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
    context.askPassword = AskPassword;
    std::vector<std::string> args(argv + 1, argv + argc);
    int code = velkor::cli::RunCli(args, context);
    std::cout.flush();
    return code;
}
