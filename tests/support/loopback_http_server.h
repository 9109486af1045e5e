#pragma once
// A real HTTP server (cpp-httplib) on a free loopback port for the life of the object.

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace velkor::test {

class LoopbackHttpServer {
  public:
    LoopbackHttpServer() { port_ = server_.bind_to_any_port("127.0.0.1"); }
    ~LoopbackHttpServer() {
        if (thread_.joinable()) {
            // stop() is a no-op until the loop runs.
            while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            server_.stop();
            thread_.join();
        }
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // Register handlers on this before Start().
    httplib::Server& Routes() { return server_; }
    void Start() {
        server_.set_tcp_nodelay(true);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string Url(const std::string& path) const { return "http://" + Host() + path; }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace velkor::test
