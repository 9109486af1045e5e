#include "connection_front.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <utility>

namespace velkor::server {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::string_view kHeadEnd = "\r\n\r\n";
// The library's own limit for the request line; a longer one is answered with 414.
constexpr size_t kMaxRequestLine = CPPHTTPLIB_REQUEST_URI_MAX_LENGTH;

std::string AddressText(const sockaddr_storage& addr, int& port) {
    char text[INET6_ADDRSTRLEN] = "";
    if (addr.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        port = ntohs(in6->sin6_port);
    }
    return text;
}

const char* Reason(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 408:
            return "Request Timeout";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 431:
            return "Request Header Fields Too Large";
        default:
            return "Service Unavailable";
    }
}

const char* RefusalText(int status) {
    switch (status) {
        case 400:
            return "bad request\n";
        case 408:
            return "request head too slow\n";
        case 411:
            return "length required\n";
        case 413:
            return "payload too large\n";
        case 414:
            return "query too long\n";
        case 431:
            return "request head too large\n";
        default:
            return "too many connections\n";
    }
}

// Best effort, never waits: the peer is being dropped anyway.
void SendRefusal(int fd, int status) {
    std::string body = RefusalText(status);
    std::string text =
        "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
        "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    [[maybe_unused]] ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

struct BodyShape {
    int refusal = 0;  // a status when the head announces a body the front does not take
    size_t length = 0;
};

BodyShape ReadBodyShape(std::string_view head) {
    BodyShape shape;
    bool seenLength = false;
    size_t at = head.find("\r\n");
    while (at != std::string_view::npos && at + 2 < head.size()) {
        size_t start = at + 2;
        size_t end = head.find("\r\n", start);
        std::string_view line =
            head.substr(start, end == std::string_view::npos ? end : end - start);
        at = end;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = Trim(line.substr(0, colon));
        std::string_view value = Trim(line.substr(colon + 1));
        if (EqualsIgnoringCase(name, "Transfer-Encoding")) {
            // The board's clients never send one; a chunked body would have to be collected
            // here too.
            shape.refusal = 411;
            return shape;
        }
        if (EqualsIgnoringCase(name, "Content-Length")) {
            if (seenLength || value.empty() || value.size() > 9) {
                shape.refusal = value.size() > 9 ? 413 : 400;
                return shape;
            }
            size_t n = 0;
            for (char c : value) {
                if (c < '0' || c > '9') {
                    shape.refusal = 400;
                    return shape;
                }
                n = n * 10 + static_cast<size_t>(c - '0');
            }
            shape.length = n;
            seenLength = true;
        }
    }
    return shape;
}

// The request a worker serves now, for HoldCurrent and CurrentTicket.
struct HoldState {
    std::atomic<uint64_t>* nextTicket = nullptr;
    uint64_t ticket = 0;
    bool held = false;
    milliseconds wait{0};
    HeldReply quiet;
};
thread_local HoldState* tlHold = nullptr;
// The query string of that request, when set aside.
thread_local const std::string* tlQuery = nullptr;

// Moves the query string out of the request line at the start of `buffer` into `query`. False
// (and `buffer` as it was) when the target has no "?" or more than one (the library refuses
// the latter, and should go on doing so).
bool TakeQuery(std::string& buffer, std::string& query) {
    const size_t eol = buffer.find('\n');
    if (eol == std::string::npos) return false;
    const size_t start = buffer.find(' ');
    if (start == std::string::npos || start > eol) return false;
    const size_t end = buffer.find(' ', start + 1);
    if (end == std::string::npos || end > eol) return false;
    const size_t mark = buffer.find('?', start + 1);
    if (mark == std::string::npos || mark > end) return false;
    if (const size_t second = buffer.find('?', mark + 1); second < end) return false;
    query.assign(buffer, mark + 1, end - mark - 1);
    buffer.erase(mark, end - mark);
    return true;
}

// Early replies are kept this long for a request that should be held any moment now.
constexpr milliseconds kEarlyReplyKept{60'000};

}  // namespace

Inspection Inspect(const std::string& buffer, const FrontLimits& limits) {
    size_t headEnd = buffer.find(kHeadEnd);
    if (headEnd == std::string::npos) {
        if (buffer.size() > limits.maxHeadBytes) {
            size_t lineEnd = buffer.find('\n');
            return {Inspection::Refuse,
                    lineEnd == std::string::npos || lineEnd > kMaxRequestLine ? 414 : 431};
        }
        return {};
    }
    size_t headSize = headEnd + kHeadEnd.size();
    if (headSize > limits.maxHeadBytes) {
        size_t lineEnd = buffer.find('\n');
        return {Inspection::Refuse, lineEnd > kMaxRequestLine ? 414 : 431};
    }
    BodyShape body = ReadBodyShape(std::string_view(buffer).substr(0, headEnd + 2));
    if (body.refusal == 0 && body.length > limits.maxBodyBytes) body.refusal = 413;
    if (body.refusal != 0) return {Inspection::Refuse, body.refusal};
    if (buffer.size() < headSize + body.length) return {};  // the body is still coming
    return {Inspection::Complete};
}

namespace {

// A request as the front collected it, then the socket: reads come from the buffer first
// (the worker normally needs nothing more). Writes go to a buffer the worker sends without
// waiting; what the peer does not take at once, the front writes as the peer reads.
class BufferedStream : public httplib::Stream {
  public:
    BufferedStream(int fd, std::string address, int port, std::string buffer,
                   const FrontLimits& limits)
        : fd_(fd),
          address_(std::move(address)),
          port_(port),
          buffer_(std::move(buffer)),
          limits_(limits) {}

    bool is_readable() const override {
        if (pos_ < buffer_.size()) return true;
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(limits_.keepAliveIdle.count())) > 0;
    }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        if (pos_ < buffer_.size()) {
            size_t n = std::min(size, buffer_.size() - pos_);
            std::memcpy(ptr, buffer_.data() + pos_, n);
            pos_ += n;
            return static_cast<ssize_t>(n);
        }
        if (!is_readable()) return -1;
        ssize_t n = ::recv(fd_, ptr, size, 0);
        return n < 0 && errno == EAGAIN ? -1 : n;
    }
    ssize_t write(const char* ptr, size_t size) override {
        out_.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = address_;
        port = port_;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
            ip = AddressText(addr, port);
        }
    }
    socket_t socket() const override { return fd_; }

    // What the peer sent beyond the request just answered (a pipelined next request).
    std::string Rest() const { return buffer_.substr(std::min(pos_, buffer_.size())); }
    // The reply as written.
    std::string TakeOutput() { return std::move(out_); }

  private:
    int fd_;
    std::string address_;
    int port_;
    std::string buffer_;
    size_t pos_ = 0;
    const FrontLimits& limits_;
    std::string out_;
};

enum class Sent { All, Partly, Failed };

// Sends from `out` at `pos` what the socket takes now, never waiting.
Sent SendNow(int fd, const std::string& out, size_t& pos) {
    while (pos < out.size()) {
        ssize_t n = ::send(fd, out.data() + pos, out.size() - pos, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            pos += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Sent::Partly;
        return Sent::Failed;
    }
    return Sent::All;
}

}  // namespace

struct ConnectionFront::Connection {
    int fd = -1;
    std::string address;
    int port = 0;
    std::string buffer;
    int served = 0;
    uint64_t serial = 0;  // unique among the front's connections (see ConnectionFront::Due)
    Clock::time_point deadline;
    Clock::time_point queuedAt = Clock::time_point::max();  // its live entry in deadlines_
    bool headStarted = false;
    // A reply the peer has not taken yet: while it is here the front writes and reads no
    // further request, so a connection holds at most one reply and one request's worth.
    std::string out;
    size_t outPos = 0;
    bool closeAfterOut = false;
    Clock::time_point writeUntil;
    // A held request: its ticket, the reply after its quiet time, and whether the connection
    // closes after the reply.
    uint64_t held = 0;
    bool closeAfterHeld = false;
    HeldReply quiet;
};

struct ConnectionFront::Returned {
    int fd = -1;
    std::string address;
    int port = 0;
    std::string rest;
    int served = 0;
    bool closed = false;
    std::string out;  // the unsent rest of a reply
    bool closeAfterOut = false;
    uint64_t held = 0;  // the ticket of a held request (closeAfterOut: close after its reply)
    milliseconds heldWait{0};
    HeldReply quiet;
};

const std::string* ConnectionFront::CurrentQuery() { return tlQuery; }

uint64_t ConnectionFront::CurrentTicket() {
    if (tlHold == nullptr) return 0;
    if (tlHold->ticket == 0) tlHold->ticket = ++*tlHold->nextTicket;
    return tlHold->ticket;
}

void ConnectionFront::HoldCurrent(std::chrono::milliseconds wait, HeldReply quiet) {
    if (tlHold == nullptr) return;
    CurrentTicket();
    tlHold->held = true;
    tlHold->wait = wait;
    tlHold->quiet = std::move(quiet);
}

void ConnectionFront::Answer(std::vector<std::pair<uint64_t, HeldReply>> replies) {
    if (replies.empty()) return;
    {
        std::lock_guard lock(returnedMutex_);
        if (answers_.empty()) {
            answers_ = std::move(replies);
        } else {
            for (auto& r : replies) answers_.push_back(std::move(r));
        }
    }
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

ConnectionFront::ConnectionFront(int listenFd, FrontLimits limits, Serve serve, Refused refused)
    : listenFd_(listenFd), limits_(limits), serve_(std::move(serve)), refused_(std::move(refused)) {
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

ConnectionFront::~ConnectionFront() {
    if (pool_) pool_->shutdown();
    for (auto& [fd, c] : waiting_) ::close(fd);
    for (auto& r : returned_) ::close(r.fd);
    if (epollFd_ >= 0) ::close(epollFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    if (listenFd_ >= 0) ::close(listenFd_);
}

void ConnectionFront::Stop() {
    stop_ = true;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

bool ConnectionFront::Run() {
    if (wakeFd_ < 0 || listenFd_ < 0) return false;
    // The socket was bound with a small backlog; a burst of connects needs a deep one.
    ::listen(listenFd_, limits_.backlog);
    ::fcntl(listenFd_, F_SETFL, ::fcntl(listenFd_, F_GETFL) | O_NONBLOCK);
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epollFd_ < 0) return false;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = listenFd_;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
    ev.data.fd = wakeFd_;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev);
    pool_ = std::make_unique<httplib::ThreadPool>(static_cast<size_t>(limits_.workers));

    std::vector<epoll_event> events(256);
    int timeout = -1;
    while (!stop_) {
        int n = ::epoll_wait(epollFd_, events.data(), static_cast<int>(events.size()), timeout);
        if (n < 0 && errno != EINTR) break;
        for (int i = 0; i < n; ++i) {
            int fd = events[i].data.fd;
            if (fd == listenFd_) {
                Accept();
            } else if (fd == wakeFd_) {
                uint64_t count = 0;
                [[maybe_unused]] ssize_t r = ::read(wakeFd_, &count, sizeof count);
                TakeReturned();
            } else if (auto it = waiting_.find(fd); it != waiting_.end()) {
                if (it->second->outPos < it->second->out.size()) {
                    Flush(*it->second);
                } else {
                    ReadFrom(*it->second);
                }
            }
        }
        auto now = Clock::now();
        if (acceptPaused_ && now >= acceptResume_) {
            acceptPaused_ = false;
            epoll_event again{};
            again.events = EPOLLIN;
            again.data.fd = listenFd_;
            ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &again);
        }
        timeout = ExpireDeadlines();
        // The rarer waits: a paused accept, replies that came before their request was held.
        auto limit = [&](Clock::time_point at) {
            const auto left = std::chrono::ceil<milliseconds>(at - Clock::now()).count();
            const int ms = static_cast<int>(std::clamp<long long>(left, 1, 60'000));
            timeout = timeout < 0 ? ms : std::min(timeout, ms);
        };
        if (acceptPaused_) limit(acceptResume_);
        if (!early_.empty()) limit(now + milliseconds(1000));
    }
    // Workers finish their requests and close instead of handing connections back.
    pool_->shutdown();
    pool_.reset();
    TakeReturned();
    for (auto& [fd, c] : waiting_) ::close(fd);
    waiting_.clear();
    return true;
}

void ConnectionFront::Accept() {
    while (true) {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: let the queue wait a moment instead of spinning on it.
                ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
                acceptPaused_ = true;
                acceptResume_ = Clock::now() + milliseconds(100);
            }
            return;
        }
        int port = 0;
        std::string address = AddressText(addr, port);
        int& mine = perAddress_[address];
        if (open_ >= limits_.maxConnections || mine >= limits_.perAddress) {
            if (mine == 0) perAddress_.erase(address);
            SendRefusal(fd, 503);
            ::close(fd);
            if (refused_) refused_(address, 503);
            continue;
        }
        ++mine;
        ++open_;
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->address = std::move(address);
        c->port = port;
        c->serial = ++nextSerial_;
        c->headStarted = true;
        SetDeadline(*c, Clock::now() + limits_.headDeadline);
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.fd = fd;
        ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
        waiting_[fd] = std::move(c);
    }
}

void ConnectionFront::ReadFrom(Connection& c) {
    char chunk[16 * 1024];
    while (true) {
        ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            if (!c.headStarted) {
                c.headStarted = true;
                SetDeadline(c, Clock::now() + limits_.headDeadline);
            }
            c.buffer.append(chunk, static_cast<size_t>(n));
            // Never keep more than one request's worth; the checks below decide on it.
            if (c.buffer.size() > limits_.maxHeadBytes + limits_.maxBodyBytes) break;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0 && errno == EINTR) continue;
        // End of stream or an error: a complete request sent before a half-close is still
        // answered; anything else is dropped.
        int fd = c.fd;
        if (n == 0) TryDispatch(c);
        Close(fd);
        return;
    }
    TryDispatch(c);
}

void ConnectionFront::TryDispatch(Connection& c) {
    if (c.held != 0) {
        // A request pipelined behind a held one waits for its reply; more than one request's
        // worth is not kept.
        if (c.buffer.size() > limits_.maxHeadBytes + limits_.maxBodyBytes) Close(c.fd);
        return;
    }
    Inspection seen = Inspect(c.buffer, limits_);
    if (seen.kind == Inspection::Refuse) {
        Refuse(c, seen.status);
        return;
    }
    if (seen.kind == Inspection::Incomplete) return;

    int fd = c.fd;
    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
    auto node = waiting_.extract(fd);
    Connection& taken = *node.mapped();
    ++awaitingWorker_;
    pool_->enqueue([this, fd, address = std::move(taken.address), port = taken.port,
                    buffer = std::move(taken.buffer), served = taken.served]() mutable {
        --awaitingWorker_;
        Work(fd, std::move(address), port, std::move(buffer), served);
    });
}

void ConnectionFront::Refuse(Connection& c, int status) {
    SendRefusal(c.fd, status);
    if (refused_) refused_(c.address, status);
    Close(c.fd);
}

void ConnectionFront::Close(int fd) {
    auto it = waiting_.find(fd);
    if (it == waiting_.end()) return;
    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    Forget(it->second->address);
    const uint64_t held = it->second->held;
    waiting_.erase(it);
    if (held != 0) {
        held_.erase(held);
        --heldCount_;
        if (heldEnded_) heldEnded_(held);
    }
}

void ConnectionFront::Forget(const std::string& address) {
    --open_;
    auto it = perAddress_.find(address);
    if (it != perAddress_.end() && --it->second <= 0) perAddress_.erase(it);
}

void ConnectionFront::SetDeadline(Connection& c, Clock::time_point at) {
    c.deadline = at;
    if (at < c.queuedAt) {
        c.queuedAt = at;
        deadlines_.push({at, c.fd, c.serial});
    }
}

int ConnectionFront::ExpireDeadlines() {
    const auto now = Clock::now();
    if (deadlines_.size() > 2 * waiting_.size() + 1024) {
        // Mostly entries of connections that went to a worker or were superseded: keep one
        // per waiting connection, so the queue stays as large as the connections are many.
        std::vector<Due> live;
        live.reserve(waiting_.size());
        for (auto& [fd, c] : waiting_) {
            c->queuedAt = c->deadline;
            live.push_back({c->deadline, fd, c->serial});
        }
        deadlines_ = decltype(deadlines_)(std::greater<>(), std::move(live));
    }
    std::vector<int> quiet;                  // held requests whose quiet time ran out
    std::vector<std::pair<int, bool>> late;  // fd, whether a request had begun
    while (!deadlines_.empty() && deadlines_.top().at <= now) {
        const Due due = deadlines_.top();
        deadlines_.pop();
        auto it = waiting_.find(due.fd);
        if (it == waiting_.end()) continue;  // with a worker, or gone
        Connection& c = *it->second;
        if (c.serial != due.serial || c.queuedAt != due.at) continue;  // superseded
        c.queuedAt = Clock::time_point::max();
        if (now < c.deadline) {
            SetDeadline(c, c.deadline);  // moved later meanwhile
        } else if (c.held != 0) {
            quiet.push_back(due.fd);
        } else {
            // A reply the peer stopped taking is abandoned without another word.
            const bool writing = c.outPos < c.out.size();
            late.emplace_back(due.fd, !writing && !c.buffer.empty());
        }
    }
    for (int fd : quiet) {
        Connection& c = *waiting_.at(fd);
        const uint64_t ticket = c.held;
        HeldReply reply = std::move(c.quiet);
        Release(c, std::move(reply));
        if (heldEnded_) heldEnded_(ticket);
    }
    for (auto [fd, begun] : late) {
        auto it = waiting_.find(fd);
        if (it == waiting_.end()) continue;
        if (begun) {
            Refuse(*it->second, 408);
        } else {
            Close(fd);
        }
    }
    ExpireEarlyReplies(now);
    if (deadlines_.empty()) return -1;
    // Whole milliseconds, rounded up: a wake before the deadline would find nothing due.
    const auto left = std::chrono::ceil<milliseconds>(deadlines_.top().at - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

void ConnectionFront::ExpireEarlyReplies(Clock::time_point now) {
    for (auto it = early_.begin(); it != early_.end();) {
        it = now - it->second.first > kEarlyReplyKept ? early_.erase(it) : std::next(it);
    }
}

void ConnectionFront::Work(int fd, std::string address, int port, std::string buffer, int served) {
    int pipelined = 0;  // requests in a row that were waiting in the buffer already
    while (true) {
        std::string query;
        tlQuery = queryAside_ && TakeQuery(buffer, query) ? &query : nullptr;
        BufferedStream stream(fd, address, port, std::move(buffer), limits_);
        bool last = served + 1 >= limits_.keepAliveMax || stop_;
        bool closed = false;
        bool ok = false;
        HoldState hold;
        hold.nextTicket = &nextTicket_;
        tlHold = &hold;
        try {
            ok = serve_(stream, last, closed);
        } catch (const std::exception& e) {
            std::cerr << "connection from " << address << ": " << e.what() << std::endl;
        }
        tlHold = nullptr;
        tlQuery = nullptr;
        ++served;
        buffer = stream.Rest();
        const bool finish = !ok || closed || last;
        if (hold.held) {
            // Held: the front answers it later; the connection waits there without a worker.
            HandBack({fd,
                      std::move(address),
                      port,
                      std::move(buffer),
                      served,
                      false,
                      {},
                      finish,
                      hold.ticket,
                      hold.wait,
                      std::move(hold.quiet)});
            return;
        }
        if (hold.ticket != 0) {
            // A ticket taken and not held: a reply that came for it meanwhile is dropped.
            std::lock_guard lock(returnedMutex_);
            dropped_.push_back(hold.ticket);
        }
        // The worker never waits on the peer: what the socket does not take now, the front
        // writes as the peer reads.
        std::string out = stream.TakeOutput();
        size_t pos = 0;
        const Sent sent = SendNow(fd, out, pos);
        if (sent == Sent::Partly) {
            out.erase(0, pos);
            HandBack({fd,
                      std::move(address),
                      port,
                      finish ? std::string() : std::move(buffer),
                      served,
                      false,
                      std::move(out),
                      finish,
                      0,
                      {},
                      {}});
            return;
        }
        if (finish || sent == Sent::Failed) {
            ::shutdown(fd, SHUT_RDWR);
            HandBack({fd, std::move(address), port, {}, served, true, {}, false, 0, {}, {}});
            return;
        }
        // Pipelined requests take turns with other connections' requests; a client that
        // waits for each answer keeps its worker, as long as nobody else waits.
        if (!buffer.empty() && Inspect(buffer, limits_).kind == Inspection::Complete) {
            if (++pipelined >= limits_.pipelineTurn) break;
            continue;
        }
        pipelined = 0;
        if (!NextRequestArrives(fd, buffer)) break;
    }
    HandBack(
        {fd, std::move(address), port, std::move(buffer), served, false, {}, false, 0, {}, {}});
}

void ConnectionFront::Flush(Connection& c) {
    const int fd = c.fd;
    const size_t before = c.outPos;
    const Sent sent = SendNow(fd, c.out, c.outPos);
    if (sent == Sent::Failed) {
        Close(fd);
        return;
    }
    const auto now = Clock::now();
    if (sent == Sent::Partly) {
        if (c.outPos > before) SetDeadline(c, std::min(now + limits_.writeStall, c.writeUntil));
        return;
    }
    c.out.clear();
    c.outPos = 0;
    if (c.closeAfterOut) {
        ::shutdown(fd, SHUT_RDWR);
        Close(fd);
        return;
    }
    // Written: the connection reads its next request again.
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.fd = fd;
    ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, fd, &ev);
    c.headStarted = !c.buffer.empty();
    SetDeadline(c, now + (c.headStarted ? limits_.headDeadline : limits_.keepAliveIdle));
    if (c.headStarted) TryDispatch(c);
}

bool ConnectionFront::NextRequestArrives(int fd, std::string& buffer) {
    // A pipelined request is served at once; anything else the front could refuse goes back.
    Inspection seen = Inspect(buffer, limits_);
    if (seen.kind != Inspection::Incomplete || !buffer.empty()) {
        return seen.kind == Inspection::Complete;
    }
    if (stop_ || limits_.linger.count() <= 0 || awaitingWorker_ > 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limits_.linger.count())) <= 0) return false;
    char chunk[16 * 1024];
    while (buffer.size() <= limits_.maxHeadBytes + limits_.maxBodyBytes) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            buffer.append(chunk, static_cast<size_t>(n));
            // A whole request came in one piece, as a client's request usually does: no
            // further read to learn that nothing more is there.
            if (static_cast<size_t>(n) < sizeof chunk &&
                Inspect(buffer, limits_).kind == Inspection::Complete) {
                return true;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Nothing more now (the front goes on collecting), or the peer closed (the front sees
        // that too and answers what is complete).
        break;
    }
    return Inspect(buffer, limits_).kind == Inspection::Complete;
}

void ConnectionFront::HandBack(Returned r) {
    {
        std::lock_guard lock(returnedMutex_);
        returned_.push_back(std::move(r));
    }
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void ConnectionFront::TakeReturned() {
    std::vector<Returned> batch;
    {
        std::lock_guard lock(returnedMutex_);
        batch.swap(returned_);
    }
    for (auto& r : batch) {
        if (r.closed || stop_) {
            ::close(r.fd);
            Forget(r.address);
            continue;
        }
        auto c = std::make_unique<Connection>();
        c->fd = r.fd;
        c->address = std::move(r.address);
        c->port = r.port;
        c->buffer = std::move(r.rest);
        c->served = r.served;
        c->serial = ++nextSerial_;
        c->headStarted = !c->buffer.empty();
        const auto now = Clock::now();
        auto deadline = now + (c->headStarted ? limits_.headDeadline : limits_.keepAliveIdle);
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        if (!r.out.empty()) {
            // The rest of a reply first; no request is read meanwhile.
            c->out = std::move(r.out);
            c->closeAfterOut = r.closeAfterOut;
            c->writeUntil = now + limits_.writeLimit;
            deadline = now + limits_.writeStall;
            ev.events = EPOLLOUT;
        }
        if (r.held != 0) {
            c->held = r.held;
            c->closeAfterHeld = r.closeAfterOut;
            c->quiet = std::move(r.quiet);
            c->headStarted = false;
            deadline = now + r.heldWait;
        }
        SetDeadline(*c, deadline);
        ev.data.fd = c->fd;
        ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, c->fd, &ev);
        Connection& added = *c;
        waiting_[added.fd] = std::move(c);
        if (added.held != 0) {
            held_[added.held] = added.fd;
            ++heldCount_;
            // Its reply may have come already.
            if (auto early = early_.find(added.held); early != early_.end()) {
                HeldReply reply = std::move(early->second.second);
                early_.erase(early);
                Release(added, std::move(reply));
            }
            continue;
        }
        // A pipelined request may be complete already.
        if (added.out.empty() && added.headStarted) TryDispatch(added);
    }
    TakeAnswers();
}

void ConnectionFront::TakeAnswers() {
    std::vector<std::pair<uint64_t, HeldReply>> answers;
    std::vector<uint64_t> dropped;
    {
        std::lock_guard lock(returnedMutex_);
        answers.swap(answers_);
        dropped.swap(dropped_);
    }
    const auto now = Clock::now();
    for (auto& [ticket, reply] : answers) {
        auto it = held_.find(ticket);
        if (it == held_.end()) {
            if (!stop_) early_[ticket] = {now, std::move(reply)};
            continue;
        }
        Release(*waiting_.at(it->second), std::move(reply));
    }
    // Replies to requests that were answered without being held.
    for (uint64_t ticket : dropped) early_.erase(ticket);
}

void ConnectionFront::Release(Connection& c, HeldReply reply) {
    held_.erase(c.held);
    c.held = 0;
    --heldCount_;
    c.quiet = {};
    const auto now = Clock::now();
    c.out = "HTTP/1.1 200 OK\r\nContent-Type: " + reply.contentType +
            "\r\nContent-Length: " + std::to_string(reply.body.size()) +
            (c.closeAfterHeld ? "\r\nConnection: close\r\n\r\n" : "\r\n\r\n") + reply.body;
    c.outPos = 0;
    c.closeAfterOut = c.closeAfterHeld;
    c.writeUntil = now + limits_.writeLimit;
    SetDeadline(c, now + limits_.writeStall);
    epoll_event ev{};
    ev.events = EPOLLOUT;
    ev.data.fd = c.fd;
    ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, c.fd, &ev);
    Flush(c);
}

}  // namespace velkor::server
