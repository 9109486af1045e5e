/*
 * Uses a self-pipe. The constructor makes a nonblocking socket pair, hands its write end to the
 * signal handler and watches the read end with a QSocketNotifier. The handler writes one byte; the
 * UI thread then wakes in OnReadable, drains the socket, restores the default actions and calls
 * onSignal. The destructor restores the defaults and clears signalWriteFd before it closes the
 * descriptors.
 */
#include "shell/quit_signals.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>

namespace velkor {
namespace {

constexpr std::array<int, 3> kQuitSignals = {SIGTERM, SIGINT, SIGHUP};

// Written by the handler: the only thing it may touch.
volatile sig_atomic_t signalWriteFd = -1;

void OnQuitSignal(int) {
    const int fd = signalWriteFd;
    // -1 before a successful constructor and after the destructor; the signal is then dropped.
    if (fd < 0) return;
    const char byte = 1;
    (void)!::write(fd, &byte, 1);
}

void SetHandlers(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int sig : kQuitSignals) sigaction(sig, &action, nullptr);
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) {
        // Both stay -1, so the destructor closes nothing; notifier_ stays null and no handler is
        // installed.
        fds_[0] = fds_[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(fds_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::OnReadable);
    signalWriteFd = fds_[1];
    SetHandlers(OnQuitSignal);
}

QuitSignals::~QuitSignals() {
    SetHandlers(SIG_DFL);
    signalWriteFd = -1;
    for (int fd : fds_) {
        if (fd >= 0) ::close(fd);
    }
}

void QuitSignals::OnReadable() {
    char bytes[16];
    // Several signals may have queued several bytes. The socket is nonblocking, so read returns -1
    // once it is empty instead of waiting.
    while (::read(fds_[0], bytes, sizeof bytes) > 0) {
    }
    // Once only: a second signal while the program closes takes its default action.
    SetHandlers(SIG_DFL);
    notifier_->setEnabled(false);
    if (onSignal_) onSignal_();
}

}  // namespace velkor
