/*
 * Runs one background thread that accepts loopback connections one at a time and reads each
 * request up to the blank line that ends its head. It records that head, then either writes the
 * scripted reply and closes or keeps the socket open. The constructor binds and starts the thread.
 * The destructor sets the stop flag, joins, then closes held sockets and the listener. Requests()
 * copies the recorded heads under the mutex the serving thread also takes.
 */
#include "support/raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace velkor::test {

RawHttpServer::RawHttpServer(Behaviour behaviour, std::string reply)
    : behaviour_(behaviour), reply_(std::move(reply)) {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port stays zero, so the kernel picks a free one; getsockname reads it back into addr
    // below.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        listen(listenFd_, 16) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("cannot listen on loopback");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

RawHttpServer::~RawHttpServer() {
    // Both polls in Serve time out every 50 ms, so the thread sees the flag within about that long
    // and the join returns.
    stop_ = true;
    thread_.join();
    // Only the serving thread appends to held_, so it is read here only after the join.
    for (int fd : held_) close(fd);
    close(listenFd_);
}

std::string RawHttpServer::Host() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> RawHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void RawHttpServer::Serve() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::string head;
        char buffer[4096];
        // Any body bytes that arrive in the same recv as the blank line are kept in the recorded
        // head.
        while (head.find("\r\n\r\n") == std::string::npos && !stop_) {
            pollfd r{fd, POLLIN, 0};
            if (poll(&r, 1, 50) <= 0) continue;
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            // When the peer closes or errors, the partial head read so far is still recorded.
            if (n <= 0) break;
            head.append(buffer, n);
        }
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(head);
        }
        if (behaviour_ == Behaviour::NeverAnswer) {
            // These sockets stay open until the destructor, so the client sees neither a reply nor
            // a close.
            held_.push_back(fd);
            continue;
        }
        size_t sent = 0;
        while (sent < reply_.size()) {
            // MSG_NOSIGNAL turns a write to a client that already closed into an error return
            // instead of a SIGPIPE that would end the test process.
            ssize_t n = send(fd, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += n;
        }
        close(fd);
    }
}

}  // namespace velkor::test
