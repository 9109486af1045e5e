#pragma once
// A scripted HTTP peer on loopback for the replies a real server library will not produce:
// a missing Content-Length, a body cut short, or no answer at all.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velkor::test {

class RawHttpServer {
  public:
    enum class Behaviour {
        ReplyAndClose,  // send the scripted bytes after the request head, then close
        NeverAnswer,    // accept, read, and keep the connection open without a byte
    };

    RawHttpServer(Behaviour behaviour, std::string reply = {});
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    int Port() const { return port_; }
    // "127.0.0.1:port"
    std::string Host() const;
    // Request heads received so far.
    std::vector<std::string> Requests() const;

  private:
    void Serve();

    Behaviour behaviour_;
    std::string reply_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<int> held_;
    std::thread thread_;
};

}  // namespace velkor::test
