#pragma once
// The connection front: one thread that accepts connections and collects each request's head
// and body without blocking, and a worker pool that only ever gets complete requests. A slow
// or idle peer therefore costs a buffer, never a worker; it is dropped when its request head
// does not arrive in time, a head over the size cap is refused (431, or 414 for the request
// line), and one client address may hold only so many connections. Between the requests of a
// kept-alive connection the connection goes back to the front. Workers never wait on a peer
// either: a reply the socket does not take at once goes back to the front, which writes it
// as the peer reads (one reply per connection at most) and reads no further request until
// it is gone.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <unordered_map>
#include <vector>

namespace velkor::server {

struct FrontLimits {
    // Request line and header lines together, blank line included.
    size_t maxHeadBytes = 16 * 1024;
    size_t maxBodyBytes = 4096;
    // From a connection's start (or a kept-alive request's first byte) to its complete head.
    std::chrono::milliseconds headDeadline{10'000};
    // Between the requests of a kept-alive connection.
    std::chrono::milliseconds keepAliveIdle{5'000};
    // A reply that makes no progress for this long is abandoned, and so is one that takes
    // longer than writeLimit as a whole.
    std::chrono::milliseconds writeStall{5'000};
    std::chrono::milliseconds writeLimit{60'000};
    // After a reply, a worker waits this long for the connection's next request and serves
    // it itself (when no other request waits for a worker), so a busy kept-alive client does
    // not go through the front between requests.
    std::chrono::milliseconds linger{3};
    int perAddress = 64;
    int maxConnections = 10'000;
    int keepAliveMax = 100;
    // Pipelined requests one worker serves in a row before the connection queues again.
    int pipelineTurn = 8;
    int backlog = 4096;
    int workers = 32;
};

// What a connection's buffer holds: a whole request, not yet one, or one the front refuses
// (from the head and its length alone).
struct Inspection {
    enum Kind { Incomplete, Complete, Refuse } kind = Incomplete;
    int status = 0;  // for Refuse
};
Inspection Inspect(const std::string& buffer, const FrontLimits& limits);

// The reply of a held request (see ConnectionFront::HoldCurrent).
struct HeldReply {
    std::string contentType;
    std::string body;
};

class ConnectionFront {
  public:
    // Answers one complete request from the stream; false or connectionClosed ends the
    // connection. lastRequest: the reply must close it.
    using Serve =
        std::function<bool(httplib::Stream& stream, bool lastRequest, bool& connectionClosed)>;
    // A request the front itself refused (status 400, 408, 411, 413, 414, 431 or 503).
    using Refused = std::function<void(const std::string& address, int status)>;

    // listenFd: a bound, listening socket; the front raises its backlog and owns it from now.
    ConnectionFront(int listenFd, FrontLimits limits, Serve serve, Refused refused);
    ~ConnectionFront();
    ConnectionFront(const ConnectionFront&) = delete;
    ConnectionFront& operator=(const ConnectionFront&) = delete;

    // Serves until Stop(); false when the event loop could not be set up.
    bool Run();
    // Safe from any thread, also before Run().
    void Stop();

    // Held requests (the watch script): a serve function may leave its request unanswered
    // and have the front answer it later. A held connection costs no worker: it waits in the
    // front's event loop like an idle one, counts against the same limits, and is dropped
    // when its peer goes away.
    //
    // On a worker inside the serve function: the ticket of the request being served (0 on
    // any other thread). Asking for it costs nothing; a request that takes one and is
    // answered normally simply drops it.
    static uint64_t CurrentTicket();
    // On a worker inside the serve function: the request is not answered now (what the serve
    // function writes is dropped). The front sends the reply Answer gives for its ticket, or
    // `quiet` after `wait`, whichever comes first; then the connection goes on as usual.
    static void HoldCurrent(std::chrono::milliseconds wait, HeldReply quiet);
    // Any thread: the replies of held requests by ticket. A reply for a request that is not
    // held yet waits for it; one for a request that is gone or answered is dropped.
    void Answer(std::vector<std::pair<uint64_t, HeldReply>> replies);
    // Told on the front thread when a held request ends without Answer's reply (its quiet
    // time ran out or its peer went away). Set before Run().
    void SetHeldEnded(std::function<void(uint64_t ticket)> ended) { heldEnded_ = std::move(ended); }
    // The query string of each request is taken out of its request line before the library
    // parses it (the library would split it into parameters nobody reads; the scripts parse it
    // themselves): CurrentQuery gives it to the serve function. Set before Run().
    void SetQueryAside(bool aside) { queryAside_ = aside; }
    // On a worker inside the serve function: the query string set aside (without its "?"),
    // or null when none was (no "?" in the target, more than one, or not asked for).
    static const std::string* CurrentQuery();

    // Held requests now (front thread's count, read from any thread).
    int HeldCount() const { return heldCount_.load(); }

  private:
    struct Connection;
    struct Returned;

    void Accept();
    void ReadFrom(Connection& c);
    // Hands the connection to a worker when its buffer holds a whole request.
    void TryDispatch(Connection& c);
    // Writes what the peer takes of a pending reply; once it is all gone, reads again.
    void Flush(Connection& c);
    void Refuse(Connection& c, int status);
    void Close(int fd);
    void Forget(const std::string& address);
    // Sets when the connection is next looked at (the end of its head, idle, write or quiet
    // time). Connections are never scanned: the front sleeps until the earliest deadline.
    void SetDeadline(Connection& c, std::chrono::steady_clock::time_point at);
    // Acts on the connections whose deadline has passed; returns epoll_wait's time-out
    // until the next one (-1: none).
    int ExpireDeadlines();
    void ExpireEarlyReplies(std::chrono::steady_clock::time_point now);
    void TakeReturned();
    void Work(int fd, std::string address, int port, std::string buffer, int served);
    // Reads what arrives on `fd` within the linger time; true when `buffer` then holds a
    // whole request the worker may serve.
    bool NextRequestArrives(int fd, std::string& buffer);
    void HandBack(Returned r);
    // Front thread: sends a held request's reply and lets the connection go on.
    void Release(Connection& c, HeldReply reply);
    void TakeAnswers();

    int listenFd_;
    int epollFd_ = -1;
    int wakeFd_ = -1;
    FrontLimits limits_;
    Serve serve_;
    Refused refused_;
    std::atomic<bool> stop_{false};
    bool acceptPaused_ = false;
    std::chrono::steady_clock::time_point acceptResume_{};

    // Front thread only.
    std::unordered_map<int, std::unique_ptr<Connection>> waiting_;
    // Deadlines in time order (earliest on top). A connection has one live entry, the one at
    // its `queuedAt`; a deadline moved later keeps that entry (when it comes due the
    // connection is queued again at its real deadline), one moved earlier adds an entry and
    // leaves the later one to be skipped. `serial` tells a connection from a later one on
    // the same descriptor.
    struct Due {
        std::chrono::steady_clock::time_point at;
        int fd;
        uint64_t serial;
        bool operator>(const Due& o) const { return at > o.at; }
    };
    std::priority_queue<Due, std::vector<Due>, std::greater<>> deadlines_;
    uint64_t nextSerial_ = 0;
    std::unordered_map<std::string, int> perAddress_;
    int open_ = 0;

    std::mutex returnedMutex_;
    std::vector<Returned> returned_;
    std::unique_ptr<httplib::ThreadPool> pool_;
    std::atomic<int> awaitingWorker_{0};  // dispatched requests no worker has taken yet

    std::atomic<uint64_t> nextTicket_{0};
    std::function<void(uint64_t)> heldEnded_;
    bool queryAside_ = false;
    std::atomic<int> heldCount_{0};
    // Guarded by returnedMutex_: replies and dropped tickets not yet taken by the front.
    std::vector<std::pair<uint64_t, HeldReply>> answers_;
    std::vector<uint64_t> dropped_;
    // Front thread only: held connections by ticket, and replies that came before their
    // request was held (with the time they came, to forget them eventually).
    std::unordered_map<uint64_t, int> held_;
    std::unordered_map<uint64_t, std::pair<std::chrono::steady_clock::time_point, HeldReply>>
        early_;
};

}  // namespace velkor::server
