// The connection front under abuse: slow request heads, bursts of connects, oversized heads
// and many connections from one address must not keep other clients from being served.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "server/board_requests.h"
#include "support/test_server.h"

namespace velkor::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A connection to the server from the given loopback address (every 127.x.y.z is ours), so
// that one test can play many clients.
int ConnectFrom(const std::string& source, int port, bool nonBlocking = false) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        ::close(fd);
        return -1;
    }
    if (nonBlocking) ::fcntl(fd, F_SETFL, O_NONBLOCK);
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (rc != 0 && !(nonBlocking && errno == EINPROGRESS)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Everything the server sends until it closes the connection or the time is up.
std::string ReadUntilClosed(int fd, milliseconds limit) {
    std::string in;
    auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        int left = static_cast<int>(
            std::chrono::duration_cast<milliseconds>(until - Clock::now()).count());
        if (::poll(&p, 1, std::max(left, 1)) <= 0) break;
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return in + (n == 0 ? "<closed>" : "<reset>");
        in.append(buf, static_cast<size_t>(n));
    }
    return in;
}

std::string StatusLine(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }

constexpr const char* kProbe =
    "GET /vexor/client/checkhost.htm HTTP/1.1\r\nHost: board\r\nConnection: close\r\n\r\n";

void RaiseFileLimit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

TEST(BoardFront, SlowHeadsAndABurstOfConnectsLeaveANormalClientServed) {
    RaiseFileLimit();
    TestServer server({"--seed", "demo"});
    ASSERT_TRUE(server.Ok());

    // 100 peers that send one header line now and then and never finish their head: more
    // than there are workers.
    std::vector<int> slow;
    for (int i = 0; i < 100; ++i) {
        int fd = ConnectFrom("127.0.1." + std::to_string(i + 1), server.Port());
        ASSERT_GE(fd, 0) << i;
        SendAll(fd, "GET /vexor/client/checkhost.htm HTTP/1.1\r\n");
        slow.push_back(fd);
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done) {
            for (int fd : slow) SendAll(fd, "X-Slow: 1\r\n");
            std::this_thread::sleep_for(milliseconds(200));
        }
    });

    // 1,000 connects at once from 250 addresses, each with a whole request.
    struct Peer {
        int fd = -1;
        bool sent = false;
        std::string in;
        bool closed = false;
    };
    std::vector<Peer> burst(1000);
    for (size_t i = 0; i < burst.size(); ++i) {
        burst[i].fd = ConnectFrom("127.0.2." + std::to_string(i / 4 + 1), server.Port(), true);
        ASSERT_GE(burst[i].fd, 0) << i;
    }

    // Meanwhile a normal client asks for the national count.
    auto start = Clock::now();
    std::string reply = Get(server.Host(), "/vexor/client/GetNums.asp");
    auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    EXPECT_EQ(reply.substr(0, 5), "@@@@@") << reply;
    std::cout << "normal client served in " << took.count() << " ms" << std::endl;
    EXPECT_LT(took, milliseconds(3000));

    // Every one of the burst is answered, none left hanging in the listen queue.
    auto until = Clock::now() + std::chrono::seconds(30);
    size_t open = burst.size();
    while (open > 0 && Clock::now() < until) {
        std::vector<pollfd> polls;
        std::vector<Peer*> peers;
        for (auto& p : burst) {
            if (p.closed) continue;
            polls.push_back({p.fd, static_cast<short>(p.sent ? POLLIN : POLLOUT), 0});
            peers.push_back(&p);
        }
        if (::poll(polls.data(), polls.size(), 200) <= 0) continue;
        for (size_t i = 0; i < polls.size(); ++i) {
            Peer& p = *peers[i];
            if (polls[i].revents == 0) continue;
            if (!p.sent) {
                p.sent = SendAll(p.fd, kProbe);
                if (!p.sent) {
                    p.closed = true;
                    --open;
                }
                continue;
            }
            char buf[1024];
            ssize_t n = ::recv(p.fd, buf, sizeof buf, 0);
            if (n > 0) {
                p.in.append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EAGAIN) {
                p.closed = true;
                --open;
            }
        }
    }
    size_t answered = 0;
    for (auto& p : burst) {
        answered += StatusLine(p.in) == "HTTP/1.1 200 OK";
        ::close(p.fd);
    }
    EXPECT_EQ(answered, burst.size());

    // The slow peers were never answered, and the server still serves.
    done = true;
    trickle.join();
    for (int fd : slow) {
        pollfd p{fd, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 0), 0);
        ::close(fd);
    }
    EXPECT_EQ(Exchange(server.Host(), "GET", "/vexor/client/checkhost.htm").body, "TestOK");
}

TEST(BoardFront, PeersThatNeverReadHoldNoWorker) {
    // One worker, and peers that pipeline far more replies than the kernel buffers between
    // them hold: a worker that waited for them to read would never get to anybody else.
    TestServer server({"--seed", "demo", "--threads", "1", "--keep-alive", "100000"});
    ASSERT_TRUE(server.Ok());
    const std::string list =
        "/vexor/client/GetInfo.asp?action=GetTopDatas&Code=" + Esc("全国信息") + "&inType=8";
    std::string pipeline;
    for (int i = 0; i < 400; ++i) pipeline += "GET " + list + " HTTP/1.1\r\nHost: board\r\n\r\n";
    std::vector<int> silent;
    for (int i = 0; i < 4; ++i) {
        int fd = ConnectFrom("127.0.3." + std::to_string(i + 1), server.Port());
        ASSERT_GE(fd, 0) << i;
        ASSERT_TRUE(SendAll(fd, pipeline)) << i;
        silent.push_back(fd);
    }
    // The list, and a connection that reads its pipelined answers, are served meanwhile.
    EXPECT_EQ(Get(server.Host(), list).substr(0, 2), "@@");
    int reader = ConnectFrom("127.0.4.1", server.Port());
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(SendAll(reader, "GET " + list + " HTTP/1.1\r\nHost: board\r\n\r\n" + kProbe));
    const std::string answers = ReadUntilClosed(reader, milliseconds(10'000));
    EXPECT_EQ(StatusLine(answers), "HTTP/1.1 200 OK");
    EXPECT_NE(answers.find("TestOK<closed>"), std::string::npos);
    ::close(reader);
    for (int fd : silent) ::close(fd);
    EXPECT_EQ(Exchange(server.Host(), "GET", "/vexor/client/checkhost.htm").body, "TestOK");
}

TEST(BoardFront, OversizedSlowAndUnsupportedHeadsGetTheirErrors) {
    TestServer server({"--seed", "demo", "--head-timeout", "1"});
    ASSERT_TRUE(server.Ok());
    const std::string line = "GET /vexor/client/checkhost.htm HTTP/1.1\r\nHost: board\r\n";
    struct Case {
        const char* what;
        std::string sent;
        const char* status;
    } cases[] = {
        {"headers over the cap",
         line +
             [] {
                 std::string pad;
                 for (int i = 0; i < 1000; ++i) pad += "X-Pad: 0123456789\r\n";
                 return pad + "\r\n";
             }(),
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"endless header lines",
         line +
             [] {
                 std::string pad;
                 for (int i = 0; i < 20000; ++i) pad += "X-Pad: 0123456789\r\n";
                 return pad;
             }(),
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"request line over the cap", "GET /" + std::string(40000, 'a'),
         "HTTP/1.1 414 URI Too Long"},
        {"body over the limit", line + "Content-Length: 100000\r\n\r\n",
         "HTTP/1.1 413 Payload Too Large"},
        {"chunked body", line + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         "HTTP/1.1 411 Length Required"},
        {"head that never ends", line + "X-Slow: 1\r\n", "HTTP/1.1 408 Request Timeout"},
    };
    for (const auto& c : cases) {
        int fd = ConnectFrom("127.0.0.1", server.Port());
        ASSERT_GE(fd, 0);
        SendAll(fd, c.sent);
        std::string reply = ReadUntilClosed(fd, milliseconds(5000));
        EXPECT_EQ(StatusLine(reply), c.status) << c.what;
        // Ended, with a reset when unread bytes were left behind.
        EXPECT_TRUE(reply.ends_with("<closed>") || reply.ends_with("<reset>")) << c.what;
        ::close(fd);
    }
    // A header line every 300 ms keeps no connection past its head deadline.
    int fd = ConnectFrom("127.0.0.1", server.Port());
    SendAll(fd, line);
    auto start = Clock::now();
    std::string reply;
    while (Clock::now() - start < std::chrono::seconds(5)) {
        if (!SendAll(fd, "X-Slow: 1\r\n")) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 300) > 0) {
            reply = ReadUntilClosed(fd, milliseconds(1000));
            break;
        }
    }
    EXPECT_EQ(StatusLine(reply), "HTTP/1.1 408 Request Timeout");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
    ::close(fd);
    // An idle connection is closed too, without a word.
    fd = ConnectFrom("127.0.0.1", server.Port());
    EXPECT_EQ(ReadUntilClosed(fd, milliseconds(5000)), "<closed>");
    ::close(fd);

    // Two requests in one write are both answered, in order.
    fd = ConnectFrom("127.0.0.1", server.Port());
    SendAll(fd,
            "GET /vexor/client/checkhost.htm HTTP/1.1\r\nHost: b\r\n\r\n" + std::string(kProbe));
    reply = ReadUntilClosed(fd, milliseconds(5000));
    size_t first = reply.find("TestOK");
    ASSERT_NE(first, std::string::npos) << reply;
    EXPECT_NE(reply.find("TestOK", first + 1), std::string::npos) << reply;
    ::close(fd);

    // On a kept-alive connection the next request may come in pieces, some while the worker
    // that answered the last one still waits for more and some after it gave the connection
    // back; a head over the cap after a good request is refused all the same.
    fd = ConnectFrom("127.0.0.1", server.Port());
    auto readReply = [&] {
        std::string in;
        auto until = Clock::now() + milliseconds(5000);
        while (in.find("TestOK") == std::string::npos && Clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            in.append(buf, static_cast<size_t>(n));
        }
        return in;
    };
    const std::string keep = "GET /vexor/client/checkhost.htm HTTP/1.1\r\nHost: b\r\n\r\n";
    SendAll(fd, keep);
    EXPECT_EQ(StatusLine(readReply()), "HTTP/1.1 200 OK");
    SendAll(fd, keep.substr(0, 10));
    SendAll(fd, keep.substr(10, 20));
    std::this_thread::sleep_for(milliseconds(30));
    SendAll(fd, keep.substr(30));
    EXPECT_EQ(StatusLine(readReply()), "HTTP/1.1 200 OK");
    std::string pad;
    for (int i = 0; i < 1000; ++i) pad += "X-Pad: 0123456789\r\n";
    SendAll(fd, line + pad + "\r\n");
    EXPECT_EQ(StatusLine(ReadUntilClosed(fd, milliseconds(5000))),
              "HTTP/1.1 431 Request Header Fields Too Large");
    ::close(fd);
}

TEST(BoardFront, OneAddressHoldsOnlyItsShareOfConnections) {
    TestServer server({"--seed", "demo", "--max-per-address", "4"});
    ASSERT_TRUE(server.Ok());
    std::vector<int> held;
    for (int i = 0; i < 4; ++i) held.push_back(ConnectFrom("127.0.3.1", server.Port()));
    // Connects are accepted in order; give the front a moment to count them.
    std::this_thread::sleep_for(milliseconds(200));
    int extra = ConnectFrom("127.0.3.1", server.Port());
    std::string refused = ReadUntilClosed(extra, milliseconds(3000));
    EXPECT_EQ(StatusLine(refused), "HTTP/1.1 503 Service Unavailable");
    ::close(extra);
    // Other addresses are not affected, and a freed slot can be used again.
    EXPECT_EQ(Exchange(server.Host(), "GET", "/vexor/client/checkhost.htm").body, "TestOK");
    ::close(held.back());
    held.pop_back();
    std::this_thread::sleep_for(milliseconds(200));
    int again = ConnectFrom("127.0.3.1", server.Port());
    SendAll(again, kProbe);
    EXPECT_EQ(StatusLine(ReadUntilClosed(again, milliseconds(3000))), "HTTP/1.1 200 OK");
    ::close(again);
    for (int fd : held) ::close(fd);
}

}  // namespace
}  // namespace velkor::test
