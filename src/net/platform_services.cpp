/*
 * Gathers the program's dealings with the Linux system: its own executable path through /proc, an
 * autostart desktop entry, local time texts, random draws, version comparison, killing a process
 * found by executable name, and starting an external phone command detached. The functions share
 * no state except the per-thread random generator. The /proc readers go through ReadLink. The
 * autostart writer goes through AutoStartEntryPath, MakeDirectories and the entry escapers.
 */
#include "net/platform_services.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <vector>

#include "net/atomic_file.h"
#include "net/c_number.h"

extern char** environ;

namespace velkor {
namespace {

std::string ReadLink(const std::string& path) {
    std::vector<char> buffer(256);
    for (;;) {
        // readlink adds no terminator and does not report truncation. A result that fills the
        // buffer is retried at double the size, up to 65536 bytes, after which an empty path is
        // returned.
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

bool HasControlBytes(std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

bool MakeDirectories(const std::string& dir) {
    // Each prefix ending before a "/" is made in turn, then the whole path; starting at 1 skips
    // the empty prefix of an absolute path. Example: "/a/b" makes "/a" then "/a/b". Because EEXIST
    // is tolerated, the closing stat checks that the path really is a directory.
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/') continue;
        std::string part = dir.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A desktop-entry string value: backslashes escaped (control bytes are refused earlier).
std::string EntryString(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// One Exec argument: double-quoted with the shell's special characters escaped, "%" doubled
// (field codes), then escaped as a string value.
std::string ExecArgument(std::string_view path) {
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return EntryString(quoted);
}

std::string PaddedTwo(int value) {
    return value < 10 ? "0" + std::to_string(value) : std::to_string(value);
}

void VersionParts(std::string_view text, int& major, int& minor) {
    size_t first = text.find('.');
    // Example: "2.7.1" gives 2 and 7, and "3" gives 3 and 0.
    major = CAtoi(text.substr(0, first));
    minor = 0;
    if (first == std::string_view::npos) return;
    size_t second = text.find('.', first + 1);
    // Without a second dot the minor number counts as empty, i.e. 0.
    if (second != std::string_view::npos) minor = CAtoi(text.substr(first + 1, second - first - 1));
}

}  // namespace

std::string ModulePath() {
    std::string path = WithoutDeletedMark(ReadLink("/proc/self/exe"));
    return path.empty() ? "Error" : path;
}

std::string AutoStartEntryPath(std::string_view name) {
    std::string base;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME is used only when absolute; otherwise HOME must be absolute, or the empty
    // result makes RegisterAutoStart fail. Example: HOME=/home/u and name "app" give
    // "/home/u/.config/autostart/app.desktop".
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') return {};
        base = std::string(home) + "/.config";
    }
    return base + "/autostart/" + std::string(name) + ".desktop";
}

bool RegisterAutoStart(std::string_view name, std::string_view command) {
    // The name becomes a file name, so a slash, "." or ".." is refused. A control byte such as a
    // newline in the name or the command would split the line-based entry, so it is refused too.
    if (name.empty() || name == "." || name == ".." || name.find('/') != name.npos ||
        HasControlBytes(name) || command.empty() || HasControlBytes(command)) {
        return false;
    }
    std::string path = AutoStartEntryPath(name);
    if (path.empty()) return false;
    if (!MakeDirectories(path.substr(0, path.find_last_of('/')))) return false;
    std::string entry = "[Desktop Entry]\nType=Application\nName=" + EntryString(name) +
                        "\nExec=" + ExecArgument(command) +
                        "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    return WriteFileAtomically(path, entry, 0644);
}

std::string FormatTime(int kind, const std::tm& t) {
    // Month, day and hour are unpadded, while minutes and seconds get two digits. Example: 7 March
    // 2012 at 9:05:02 gives "2012-3-7 9:05:02". An unknown kind gives an empty text.
    std::string date = std::to_string(t.tm_year + 1900) + "-" + std::to_string(t.tm_mon + 1) + "-" +
                       std::to_string(t.tm_mday);
    std::string time =
        std::to_string(t.tm_hour) + ":" + PaddedTwo(t.tm_min) + ":" + PaddedTwo(t.tm_sec);
    switch (kind) {
        case 0:
            return date + " " + time;
        case 1:
            return date;
        case 2:
            return time;
        default:
            return {};
    }
}

std::string FormatNow(int kind) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return FormatTime(kind, local);
}

int RandomBelow(int n) {
    if (n < 1) return 0;
    // One generator per thread, seeded once: reseeding from the clock in seconds would give
    // the same draw again within a second.
    thread_local std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, n - 1)(generator);
}

std::string ProcessExecutableName(int pid) {
    std::string dir = "/proc/" + std::to_string(pid);
    std::string exe = WithoutDeletedMark(ReadLink(dir + "/exe"));
    if (!exe.empty()) return BaseName(exe);
    // Another user's process: its command line is still readable.
    std::string cmdline;
    if (!ReadWholeFile(dir + "/cmdline", cmdline)) return {};
    // The command line holds NUL-separated arguments, so the c_str view stops after the first one,
    // the program as started.
    return BaseName(std::string_view(cmdline.c_str()));
}

bool KillProcessByName(std::string_view exeName) {
    if (exeName.empty()) return false;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return false;
    long long last = -1;
    while (dirent* entry = readdir(proc)) {
        long long pid = 0;
        if (!ParseDecimal(entry->d_name, pid) || pid <= 0) continue;
        // Directory order is unsorted, so the highest matching pid is kept and only that process
        // is killed. Entries at or below it are not even read.
        if (pid > last && ProcessExecutableName(static_cast<int>(pid)) == exeName) last = pid;
    }
    closedir(proc);
    return last > 0 && kill(static_cast<pid_t>(last), SIGKILL) == 0;
}

bool IsVersionNewer(std::string_view current, std::string_view offered) {
    int curMajor = 0, curMinor = 0, offMajor = 0, offMinor = 0;
    VersionParts(current, curMajor, curMinor);
    VersionParts(offered, offMajor, offMinor);
    // Major numbers decide first and minor ones only on a tie, compared as numbers. Example:
    // "1.10.0" is newer than "1.2.0".
    return offMajor > curMajor || (offMajor == curMajor && offMinor > curMinor);
}

bool NetPhoneCommand(std::string_view text, std::string_view commandLine) {
    std::string command(commandLine);
    if (command.empty()) {
        const char* env = std::getenv("VELKOR_NETPHONE_CMD");
        if (env != nullptr) command = env;
    }
    if (command.empty() || HasControlBytes(command) || text.find('\0') != text.npos) return false;

    // Everything is prepared before fork: the child may only make async-signal-safe calls.
    std::string script = command + " \"$1\"";
    // The text reaches the shell as $1 of sh -c, after the fourth argv entry sets $0. The shell
    // expands it inside double quotes as one argument instead of parsing it as code. A NUL would
    // cut it short, so it was refused above.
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
            // Standard input and output go to /dev/null, standard error stays as inherited, and
            // close_range then closes every descriptor from 3 up.
            int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                dup2(devnull, 0);
                dup2(devnull, 1);
            }
            close_range(3, ~0U, 0);
            execve("/bin/sh", argv, environ);
            _exit(127);
        }
        // The middle process reports only whether the second fork worked. _exit skips exit
        // handlers and stdio flushes that belong to the parent.
        _exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    // waitpid is repeated when a signal interrupts it. True means the middle process exited 0,
    // that is the second fork succeeded, not that the command ran or succeeded.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace velkor
