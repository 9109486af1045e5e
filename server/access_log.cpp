#include "access_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "clock.h"
#include "request_params.h"

namespace velkor::server {

AccessLog::~AccessLog() {
    if (file_) std::fclose(file_);
}

bool AccessLog::Open(const std::string& path, std::string& error) {
    // Owner only, also for a file an older run left readable.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        file_ = ::fdopen(fd, "a");
        if (!file_) ::close(fd);
    }
    if (!file_) error = "cannot open access log " + path + ": " + std::strerror(errno);
    return file_ != nullptr;
}

namespace {

// Parameters whose values never reach the log: passwords under any of their names, the
// session token, which is as good as a password while it lives, and a registration's
// personal data (ID number, phones, address, mail). Names are read as the scripts read them,
// so an escaped spelling is masked too.
bool IsSecretName(std::string_view rawName) {
    std::string lower = DecodedParamName(rawName);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    static constexpr std::string_view kPersonal[] = {
        "sessiontoken", "postcard", "sj", "sj1", "tel", "tel1", "address", "email"};
    for (std::string_view personal : kPersonal)
        if (lower == personal) return true;
    return lower.find("password") != std::string::npos || lower.find("pwd") != std::string::npos ||
           lower.find("passwd") != std::string::npos;
}

}  // namespace

std::string MaskSecrets(std::string_view target) {
    size_t mark = target.find('?');
    if (mark == std::string_view::npos) return std::string(target);
    std::string out(target.substr(0, mark + 1));
    std::string_view query = target.substr(mark + 1);
    bool first = true;
    while (true) {
        size_t end = query.find('&');
        std::string_view pair = query.substr(0, end);
        if (!first) out += '&';
        first = false;
        size_t eq = pair.find('=');
        if (eq != std::string_view::npos && IsSecretName(pair.substr(0, eq))) {
            out += pair.substr(0, eq + 1);
            out += "***";
        } else {
            out += pair;
        }
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return out;
}

void AccessLog::Write(std::string_view client, std::string_view method, std::string_view target,
                      int status) {
    if (!file_) return;
    std::string line = FormatLocalTime(NowSeconds());
    line += ' ';
    line += client;
    line += ' ';
    line += method;
    line += ' ';
    // A target is raw bytes from the network; control bytes would break the one-line form.
    for (char c : MaskSecrets(target))
        line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    line += ' ';
    line += std::to_string(status);
    line += '\n';
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
}

}  // namespace velkor::server
