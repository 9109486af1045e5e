/*
 * Process helpers built on /proc and fork. Executable names come from /proc/<pid>/exe, falling
 * back to the command line when the link cannot be read, and KillProcessByName walks every numeric
 * /proc entry to kill the highest matching id. NetPhoneCommand runs a shell command detached
 * through a double fork, passing the text as a positional argument.
 */
#include "platform/processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/atomic_file.h"
#include "wire/c_number.h"

// The current environment, passed on to execve.
extern char** environ;

namespace velkor {
namespace {

// readlink neither terminates nor reports truncation, so a result that fills the buffer is retried
// with twice the size (256, 512, ...), giving up at 65536.
std::string ReadLink(const std::string& path) {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
        if (buffer.size() >= 65536) return {};
        buffer.resize(buffer.size() * 2);
    }
}

// The kernel marks the link of a replaced executable; the path is still the program's.
std::string WithoutDeletedMark(std::string path) {
    static constexpr std::string_view kMark = " (deleted)";
    if (path.ends_with(kMark)) path.resize(path.size() - kMark.size());
    return path;
}

std::string BaseName(std::string_view path) {
    size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

// Only bytes below 0x20 and DEL count, so UTF-8 bytes of 0x80 and above pass.
bool HasControlBytes(std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

std::string ModulePath() {
    std::string path = WithoutDeletedMark(ReadLink("/proc/self/exe"));
    return path.empty() ? "Error" : path;
}

std::string ProcessExecutableName(int pid) {
    std::string dir = "/proc/" + std::to_string(pid);
    std::string exe = WithoutDeletedMark(ReadLink(dir + "/exe"));
    if (!exe.empty()) return BaseName(exe);
    // Another user's process: its command line is still readable.
    std::string cmdline;
    // cmdline holds NUL-separated arguments, so the view stops at the first one:
    // "/usr/bin/foo\0-x\0" gives "foo".
    if (!ReadWholeFile(dir + "/cmdline", cmdline)) return {};
    return BaseName(std::string_view(cmdline.c_str()));
}

bool KillProcessByName(std::string_view exeName) {
    if (exeName.empty()) return false;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return false;
    long long last = -1;
    while (dirent* entry = readdir(proc)) {
        long long pid = 0;
        // Entries such as "self" that do not parse as a positive decimal are skipped.
        if (!ParseDecimal(entry->d_name, pid) || pid <= 0) continue;
        // A name is read only for ids above the best so far, so the highest matching id wins.
        if (pid > last && ProcessExecutableName(static_cast<int>(pid)) == exeName) last = pid;
    }
    closedir(proc);
    return last > 0 && kill(static_cast<pid_t>(last), SIGKILL) == 0;
}

bool NetPhoneCommand(std::string_view text, std::string_view commandLine) {
    std::string command(commandLine);
    if (command.empty()) {
        const char* env = std::getenv("VELKOR_NETPHONE_CMD");
        if (env != nullptr) command = env;
    }
    // A NUL byte cannot pass through argv, and control bytes in the command are refused.
    if (command.empty() || HasControlBytes(command) || text.find('\0') != text.npos) return false;

    // Everything is prepared before fork: the child may only make async-signal-safe calls.
    std::string script = command + " \"$1\"";
    std::string arg(text);
    char* argv[] = {const_cast<char*>("sh"),
                    const_cast<char*>("-c"),
                    script.data(),
                    const_cast<char*>("sh"),
                    arg.data(),
                    nullptr};
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // The middle process starts the program in a new session and ends at once, so the
        // program is never our child and never a zombie of ours.
        setsid();
        pid_t grandchild = fork();
        if (grandchild == 0) {
            int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                // Standard input and output go to /dev/null; close_range then closes every
                // inherited descriptor above 2.
                dup2(devnull, 0);
                dup2(devnull, 1);
            }
            close_range(3, ~0U, 0);
            execve("/bin/sh", argv, environ);
            // Reached only when execve fails.
            _exit(127);
        }
        // The middle process exits 1 when the second fork failed, otherwise 0.
        _exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    // Only the middle process is awaited, with retries on EINTR. True means the grandchild was
    // forked, not that the command succeeded.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace velkor
