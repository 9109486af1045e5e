// Watchers of the board under load: holds N WatchBoard.asp requests on loopback against a
// velkor-board-server it starts itself, then prints, for each N, the server's resident memory
// per held watcher, its CPU while they all wait, and the time from sending a publication to
// each watcher's reply (p50, p99, max over every watcher of every round).
//
//   build/bin/watch_load build/bin [--watchers 1,1000,10000] [--rounds 5] [--idle-seconds 30]

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "wire/base64.h"
#include "wire/gbk.h"
#include "wire/url_encoding.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

int Connect(int port, bool nonBlocking) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
    if (fd < 0) return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // A non-blocking connect that is still under way reports EINPROGRESS; that is accepted and the
    // descriptor returned, since the connection finishes later.
    if (rc != 0 && !(nonBlocking && errno == EINPROGRESS)) {
        ::close(fd);
        return -1;
    }
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// One request on a fresh connection, the reply body decoded (Base64, GBK).
std::string Call(int port, const std::string& method, const std::string& target) {
    int fd = Connect(port, false);
    if (fd < 0) return {};
    std::string req = method + " " + target + " HTTP/1.1\r\nHost: b\r\nConnection: close\r\n\r\n";
    ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    std::string in;
    char buf[65536];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) in.append(buf, static_cast<size_t>(n));
    ::close(fd);
    size_t body = in.find("\r\n\r\n");
    if (body == std::string::npos) return {};
    return velkor::GbkToUtf8(velkor::Base64DecodeLenient(in.substr(body + 4)));
}

std::string Esc(const std::string& s) { return velkor::UrlEncode(s); }

// Keeps empty fields and always returns at least one element: "a||b" split on "||" finds "||" at
// 1, pushes "a", moves to 3, finds none and pushes "b"; "" gives {""}.
std::vector<std::string> Split(const std::string& s, const std::string& sep) {
    std::vector<std::string> out;
    size_t at = 0;
    while (true) {
        size_t next = s.find(sep, at);
        out.push_back(s.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) return out;
        at = next + sep.size();
    }
}

// VmRSS is given in kB; atol skips the spaces after the colon and stops at " kB". The result is 0
// when no such line is read, for example once the process is gone.
long RssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The command name in parentheses may hold spaces or ')', so parsing starts after the last
    // ')'; skipping ") " makes the first token field 3.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        // Fields 14 and 15 are user and system time in clock ticks; dividing by the tick rate
        // gives seconds.
        if (i == 14 || i == 15) ticks += std::atof(field.c_str());
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Filled from a 47-field login reply: id is field 1 and token field 33, both sent back when
// publishing.
struct Member {
    std::string id, name, token;
};

// in gathers the reply bytes of the current request; at is the time of the pump call that found
// the reply complete.
struct Watcher {
    int fd = -1;
    std::string in;
    bool answered = false;
    Clock::time_point at;
};

// Nearest rank with rounding, on a copy so the caller's order is kept: for 1000 values and p 0.99,
// 0.99*999+0.5 = 989.51 gives index 989; p 1.0 gives the last, the maximum.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: watch_load BIN_DIR [--watchers 1,1000,10000] [--rounds 5] "
                     "[--idle-seconds 30]\n";
        return 2;
    }
    std::string bin = argv[1];
    std::vector<int> sizes = {1, 1000, 10000};
    int rounds = 5;
    int idleSeconds = 30;
    // Options are read in pairs; an unknown flag skips its value, and a last flag with no value is
    // ignored.
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--watchers") {
            sizes.clear();
            for (auto& s : Split(argv[i + 1], ",")) sizes.push_back(std::atoi(s.c_str()));
        } else if (a == "--rounds") {
            rounds = std::atoi(argv[i + 1]);
        } else if (a == "--idle-seconds") {
            idleSeconds = std::atoi(argv[i + 1]);
        }
    }
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // Raising the soft limit to the hard one also covers the server, which inherits it through
    // fork and exec.
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    const int largest = *std::max_element(sizes.begin(), sizes.end());
    std::cout << "file limit " << files.rlim_cur << " (server and this tool each hold one "
              << "descriptor per watcher)\n";
    // Leaves 200 descriptors beyond one per watcher for everything else either process opens.
    if (static_cast<rlim_t>(largest) + 200 > files.rlim_cur) {
        std::cerr << "the file limit is too low for " << largest << " watchers: ulimit -n\n";
        return 1;
    }

    char dirTemplate[] = "/tmp/watch_load.XXXXXX";
    std::string dir = ::mkdtemp(dirTemplate);
    int out[2];
    if (::pipe(out) != 0) return 1;
    pid_t server = ::fork();
    // The child sends its stdout into the pipe so that the parent can learn the port. Port 0 lets
    // the system pick a free one. Both connection limits are set to the largest size plus 100, so
    // every watcher from the single loopback address is admitted, along with the login and publish
    // calls.
    if (server == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        std::string db = dir + "/board.db";
        std::string limit = std::to_string(largest + 100);
        execl((bin + "/velkor-board-server").c_str(), "velkor-board-server", "--listen",
              "127.0.0.1:0", "--db", db.c_str(), "--seed", "demo", "--max-per-address",
              limit.c_str(), "--max-connections", limit.c_str(), "--threads", "8",
              static_cast<char*>(nullptr));
        // Only reached if exec failed; _exit leaves the copied parent state alone.
        _exit(127);
    }
    ::close(out[1]);
    int port = 0;
    {
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1) {
            if (c != '\n') {
                line += c;
                continue;
            }
            if (line.rfind("listening on ", 0) == 0) {
                port = std::atoi(line.substr(line.rfind(':') + 1).c_str());
                break;
            }
            line.clear();
        }
    }
    if (port == 0) {
        std::cerr << "the server did not start\n";
        return 1;
    }

    // Publishers: members of the demo board, each with its own daily quota.
    std::vector<Member> members;
    // Tries member01 to member50, whose passwords are the name plus "pw", and stops after 40
    // logins; only a reply of exactly 47 fields is taken.
    for (int i = 1; i <= 50 && static_cast<int>(members.size()) < 40; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "member%02d", i);
        auto f = Split(Call(port, "POST",
                            "/vexor/client/client_login.asp?action=Login_Client&loginSign=0&"
                            "username=" +
                                std::string(name) + "&password=" + name + "pw"),
                       "@@@@@");
        if (f.size() == 47) members.push_back({f[1], name, f[33]});
    }
    if (members.empty()) {
        std::cerr << "no member could log in\n";
        return 1;
    }
    // Returns the first field of the last record in the reply that has a non-empty id and at least
    // two fields, or "0" if there is none.
    auto newest = [&] {
        auto parts = Split(Call(port, "GET",
                                "/vexor/client/GetInfo.asp?action=GetNewDatas&Code=" + Esc("上海") +
                                    "&inType=8&maxid="),
                           "@@");
        std::string id = "0";
        for (const auto& r : parts) {
            auto f = Split(r, "||");
            if (f.size() > 1 && !f[0].empty()) id = f[0];
        }
        return id;
    };
    int published = 0;
    auto publish = [&] {
        // Publishers are taken in turn, so the publications spread over all members instead of one
        // member's quota.
        const Member& m = members[static_cast<size_t>(published) % members.size()];
        ++published;
        // The running number makes every notice text different.
        std::string text = "上海外高桥 提40HQ 去昆山 第" + std::to_string(published) + "票";
        std::string reply = Call(
            port, "POST",
            "/vexor/client/SetInfo.asp?action=Client_AddInfo&InfoSign=0&AddSign=NewInfo&Msg_Code=" +
                Esc("上海") + "&Msg_Type=0&Msg_Content=" + Esc(text) + "&Msg_Tel=" +
                Esc("Tel:021-58881234") + "&Msg_Tel2=x&Msg_Flag=" + m.id + "&Msg_Company=x" +
                "&Msg_StartCity=" + Esc("上海") + "&Msg_NetPhone=&Msg_QQ=&Msg_UserName=" + m.name +
                "&Msg_Class=0&InfoNum=50&Msg_OldID=&Msg_MemGo=0&SessionToken=" + m.token);
        return reply == "AddOK";
    };

    // A single epoll set serves every size; each event carries its watcher's index in data.u32.
    int ep = ::epoll_create1(EPOLL_CLOEXEC);
    std::printf("%9s %12s %14s %10s %10s %10s %9s\n", "watchers", "RSS/watcher", "idle CPU", "p50",
                "p99", "max", "replies");
    for (int n : sizes) {
        // Watchers ask only for notices after the newest one, so the server holds each request
        // until something is published.
        std::string seen = newest();
        const std::string request =
            "GET /vexor/client/WatchBoard.asp?Code0=" + Esc("上海") + "&inType0=8&maxid0=";
        std::this_thread::sleep_for(milliseconds(500));
        const long rssBefore = RssKb(server);
        std::vector<Watcher> watchers(static_cast<size_t>(n));
        // No Connection: close here: a watcher keeps its socket and asks again on it. Each send
        // clears the buffer and the answered flag.
        auto send = [&](Watcher& w, const std::string& maxid) {
            std::string r = request + maxid + " HTTP/1.1\r\nHost: b\r\n\r\n";
            w.in.clear();
            w.answered = false;
            // The socket is fresh or idle: a short request always fits its buffer.
            ::send(w.fd, r.data(), r.size(), MSG_NOSIGNAL);
        };
        for (int i = 0; i < n; ++i) {
            Watcher& w = watchers[static_cast<size_t>(i)];
            // The connect is blocking so that it has finished before the first send; the socket is
            // then made non-blocking so that pump's reads never wait.
            w.fd = Connect(port, false);
            if (w.fd < 0) {
                std::cerr << "connect failed at " << i << ": " << std::strerror(errno) << "\n";
                return 1;
            }
            ::fcntl(w.fd, F_SETFL, O_NONBLOCK);
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.u32 = static_cast<uint32_t>(i);
            ::epoll_ctl(ep, EPOLL_CTL_ADD, w.fd, &ev);
            send(w, seen);
        }
        // Reads what arrived; a watcher whose whole reply is in is answered.
        std::vector<epoll_event> events(1024);
        int answered = 0;
        // One clock reading stands for every reply completed in this wake-up.
        auto pump = [&](int timeoutMs) {
            int k = ::epoll_wait(ep, events.data(), static_cast<int>(events.size()), timeoutMs);
            auto now = Clock::now();
            for (int e = 0; e < k; ++e) {
                Watcher& w = watchers[events[e].data.u32];
                char buf[4096];
                ssize_t got;
                // Drains the socket until recv would block or fails.
                while ((got = ::recv(w.fd, buf, sizeof buf, 0)) > 0) {
                    w.in.append(buf, static_cast<size_t>(got));
                }
                size_t head = w.in.find("\r\n\r\n");
                size_t len = w.in.find("Content-Length: ");
                // A reply counts only once Content-Length appears before the header end and the
                // whole body is in: with the header end at 120 and a length of 30, it needs 154
                // bytes. A missing length gives npos, which is never below head.
                if (!w.answered && head != std::string::npos && len < head &&
                    w.in.size() >= head + 4 + std::stoul(w.in.substr(len + 16))) {
                    w.answered = true;
                    w.at = now;
                    ++answered;
                }
            }
        };
        // Settle: every request has reached the server and is held.
        auto settle = Clock::now() + milliseconds(1000 + n / 5);
        while (Clock::now() < settle) pump(50);
        if (answered > 0) std::cerr << answered << " watchers answered before any publication\n";
        // The growth from rssBefore, divided by n, is the per-watcher figure: 12000 kB for 1000
        // watchers prints 12.00 KB.
        const long rssAfter = RssKb(server);
        // Idle: nothing is published; a watcher answered empty after the quiet time asks
        // again at once, as the client does.
        const double cpuBefore = CpuSeconds(server);
        int quiet = 0;
        auto idleEnd = Clock::now() + std::chrono::seconds(idleSeconds);
        while (Clock::now() < idleEnd) {
            pump(100);
            for (auto& w : watchers) {
                if (!w.answered) continue;
                // Each re-request during idle is counted as a quiet answer; send clears the flag,
                // and answered is reset, because only this pass's replies matter.
                ++quiet;
                send(w, seen);
            }
            answered = 0;
        }
        // CPU seconds over idle wall seconds, as a percentage of one core: 0.3 s over 30 s prints
        // 0.30 %.
        const double idleCpu = (CpuSeconds(server) - cpuBefore) / idleSeconds * 100.0;

        std::vector<double> latencies;
        int replies = 0;
        for (int round = 0; round < rounds; ++round) {
            for (auto& w : watchers) w.answered = false;
            answered = 0;
            // t0 is taken before the publish call, so each latency also includes that request's
            // own round trip.
            auto t0 = Clock::now();
            if (!publish()) {
                std::cerr << "publication refused\n";
                break;
            }
            auto until = t0 + std::chrono::seconds(20);
            while (answered < n && Clock::now() < until) pump(100);
            for (auto& w : watchers) {
                if (!w.answered) continue;
                ++replies;
                latencies.push_back(std::chrono::duration<double, std::milli>(w.at - t0).count());
            }
            // Watch again from the new notice on.
            seen = newest();
            for (auto& w : watchers) send(w, seen);
            // The pause lets the new requests reach the server and drains stray replies; the next
            // round clears the flags anyway.
            auto pause = Clock::now() + milliseconds(500 + n / 10);
            answered = 0;
            while (Clock::now() < pause) pump(50);
        }
        std::printf(
            "%9d %9.2f KB %12.2f %% %7.1f ms %7.1f ms %7.1f ms %5d/%d  (%d quiet "
            "answers while idle)\n",
            n, static_cast<double>(rssAfter - rssBefore) / n, idleCpu, Percentile(latencies, 0.5),
            Percentile(latencies, 0.99), Percentile(latencies, 1.0), replies, n * rounds, quiet);
        std::fflush(stdout);
        // Closing each descriptor also drops it from the epoll set, so the next size starts with
        // an empty set and fresh indexes.
        for (auto& w : watchers) ::close(w.fd);
        std::this_thread::sleep_for(milliseconds(500));
    }
    ::kill(server, SIGTERM);
    int status = 0;
    ::waitpid(server, &status, 0);
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
