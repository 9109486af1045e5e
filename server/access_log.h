#pragma once
// One line per request: local time, client address, method, target (path and query, secrets
// masked), status. The file is readable by its owner only.

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace velkor::server {

// The target with the value of every password or token parameter replaced by "***".
std::string MaskSecrets(std::string_view target);

class AccessLog {
  public:
    AccessLog() = default;
    ~AccessLog();
    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;

    // Appends to the file; false with a message when it cannot be opened.
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return file_ != nullptr; }
    void Write(std::string_view client, std::string_view method, std::string_view target,
               int status);

  private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
};

}  // namespace velkor::server
