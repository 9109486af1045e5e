/*
 * Writes an XDG autostart desktop entry. RegisterAutoStart checks the name and command, takes the
 * path from AutoStartEntryPath, creates the missing directories, escapes the values into the entry
 * text, and writes it atomically with mode 0644.
 */
#include "platform/autostart.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "platform/atomic_file.h"
#include "platform/processes.h"

namespace velkor {
namespace {

// Each prefix that ends before a slash is created with mode 0700, followed by the whole path. For
// "/h/.config/autostart" this is "/h", "/h/.config", then the full path. EEXIST is accepted, so
// the final stat checks that the result really is a directory.
bool MakeDirectories(const std::string& dir) {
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
    // Shell quoting comes first, then desktop-entry escaping: a command a$b becomes "a\$b", which
    // the file stores as "a\\$b", and 50% becomes 50%%.
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return EntryString(quoted);
}

}  // namespace

std::string AutoStartEntryPath(std::string_view name) {
    std::string base;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME is used only when it is absolute; a relative HOME, or none, gives the empty
    // path.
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
    // The name must be one file name inside the autostart directory, so ".", ".." and any '/' are
    // refused.
    if (name.empty() || name == "." || name == ".." || name.find('/') != name.npos ||
        HasControlBytes(name) || command.empty() || HasControlBytes(command)) {
        return false;
    }
    std::string path = AutoStartEntryPath(name);
    if (path.empty()) return false;
    // The directory is everything before the last '/', which is the autostart directory.
    if (!MakeDirectories(path.substr(0, path.find_last_of('/')))) return false;
    std::string entry = "[Desktop Entry]\nType=Application\nName=" + EntryString(name) +
                        "\nExec=" + ExecArgument(command) +
                        "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    return WriteFileAtomically(path, entry, 0644);
}

}  // namespace velkor
