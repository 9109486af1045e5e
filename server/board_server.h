#pragma once
// The HTTP side: binds, hands connections to the connection front, routes every complete
// request to its script, answers bad input with a short reason, keeps list replies in the
// cache and writes the access log.

#include <memory>
#include <string>
#include <vector>

#include "access_log.h"
#include "board_context.h"
#include "connection_front.h"
#include "reply_cache.h"
#include "script_router.h"

namespace velkor::server {

class LibraryServer;

class BoardServer {
  public:
    explicit BoardServer(BoardContext& context);
    ~BoardServer();
    BoardServer(const BoardServer&) = delete;
    BoardServer& operator=(const BoardServer&) = delete;

    // Opens the access log and binds the listening socket; false with a message on failure.
    bool Bind(std::string& error);
    int Port() const { return port_; }
    // Serves until Stop(); returns false when serving failed.
    bool Run();
    // Safe from any thread.
    void Stop();

  private:
    void Handle(const httplib::Request& req, httplib::Response& res);
    Reply Dispatch(const httplib::Request& req, std::string_view query);

    BoardContext& context_;
    std::unique_ptr<LibraryServer> http_;
    std::unique_ptr<ConnectionFront> front_;
    Router router_;
    ReplyCache cache_;
    AccessLog log_;
    int port_ = 0;
};

// The client's address: the peer's, or for a trusted load balancer the last address of its
// X-Forwarded-For.
std::string ClientAddress(const httplib::Request& req, const std::vector<std::string>& proxies);

// Every script of the board, registered on the router.
void AddAllScripts(Router& router, BoardContext& context);

}  // namespace velkor::server
