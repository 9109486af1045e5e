#include "access_log.h"

#include <cerrno>
#include <cstring>

#include "clock.h"

namespace velkor::server {

AccessLog::~AccessLog() {
    if (file_) std::fclose(file_);
}

bool AccessLog::Open(const std::string& path, std::string& error) {
    file_ = std::fopen(path.c_str(), "a");
    if (!file_) error = "cannot open access log " + path + ": " + std::strerror(errno);
    return file_ != nullptr;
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
    for (char c : target) line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    line += ' ';
    line += std::to_string(status);
    line += '\n';
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
}

}  // namespace velkor::server
