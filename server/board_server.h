#pragma once
// The HTTP side: binds, hands connections to the connection front, routes every complete
// request to its script, answers bad input with a short reason, keeps list replies in the
// cache and writes the access log.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "access_log.h"
#include "board_context.h"
#include "connection_front.h"
#include "reply_cache.h"
#include "script_router.h"
#include "watch_hub.h"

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
    // Watch requests held now.
    size_t Watchers() { return watch_.Size(); }
    // Serves until Stop(); returns false when serving failed.
    bool Run();
    // Safe from any thread.
    void Stop();

  private:
    void Handle(const httplib::Request& req, httplib::Response& res);
    Reply Dispatch(const httplib::Request& req, std::string_view query);
    // WatchBoard.asp: answered at once when something is new already, else held in the
    // connection front until the watch hub wakes it or its quiet time runs out.
    void Watch(const httplib::Request& req, std::string_view query, httplib::Response& res);
    void SendWoken(std::vector<std::pair<uint64_t, std::string>> replies);

    BoardContext& context_;
    std::unique_ptr<LibraryServer> http_;
    std::unique_ptr<ConnectionFront> front_;
    Router router_;
    ReplyCache cache_;
    WatchHub watch_;
    // The largest notice id, as of the database generation beside it (publications raise
    // it through the change listener; any other write that changes lists is a new
    // generation, which reads it again). Spares a held watcher's renewal the list queries.
    std::atomic<int64_t> newestNotice_{0};
    std::atomic<uint64_t> newestGeneration_{~uint64_t{0}};
    int changeListener_ = 0;
    int messageListener_ = 0;
    AccessLog log_;
    int port_ = 0;
};

// The client's address: the peer's, or for a trusted load balancer the last address of its
// X-Forwarded-For.
std::string ClientAddress(const httplib::Request& req, const std::vector<std::string>& proxies);

// Every script of the board, registered on the router.
void AddAllScripts(Router& router, BoardContext& context);

}  // namespace velkor::server
