// WatchBoard.asp: a held request answered when something it watches changes, at once when
// something is new already, empty after its quiet time; held connections keep the front's
// limits and its keep-alive.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "server/board_db.h"
#include "server/board_requests.h"
#include "support/test_server.h"

namespace velkor::test {
namespace {

using std::chrono::milliseconds;

constexpr const char* kWatch = "/vexor/client/WatchBoard.asp?";

int ConnectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One HTTP/1.1 reply from a kept-alive connection: head and Content-Length body ("" when the
// connection closed or nothing came within the limit).
std::string ReadReply(int fd, std::string& pending, milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (true) {
        size_t end = pending.find("\r\n\r\n");
        if (end != std::string::npos) {
            size_t at = pending.find("Content-Length: ");
            size_t length = at < end ? std::stoul(pending.substr(at + 16)) : 0;
            if (pending.size() >= end + 4 + length) {
                std::string reply = pending.substr(0, end + 4 + length);
                pending.erase(0, end + 4 + length);
                return reply;
            }
        }
        auto left =
            std::chrono::duration_cast<milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return "";
        pending.append(buf, static_cast<size_t>(n));
    }
}

std::string BodyText(const std::string& reply) {
    return GbkToUtf8(Base64DecodeLenient(reply.substr(reply.find("\r\n\r\n") + 4)));
}

class BoardWatch : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Ok());
        demo_ = LoginSession(Host(), "demo", "demo123");
        guest2_ = LoginSession(Host(), "guest2", "guest123");
        ASSERT_FALSE(demo_.token.empty());
        ASSERT_FALSE(guest2_.token.empty());
    }
    std::string Host() const { return server_.Host(); }
    int64_t Db(const std::string& sql) const { return DbInt(server_.DbPath(), sql, {}); }
    std::string MaxId() const { return std::to_string(Db("SELECT max(id) FROM notices")); }
    std::string MaxMark(const char* kind) const {
        return std::to_string(
            Db(std::string("SELECT coalesce(max(id), 0) FROM marks WHERE kind = '") + kind + "'"));
    }
    std::string Publish(const std::string& content, const std::string& code = "上海",
                        const std::string& type = "0") {
        PublishForm f;
        f.type = type;
        f.token = demo_.token;
        f.content = content;
        f.code = code;
        f.startCity = code;
        return Post(Host(), PublishTarget(f));
    }
    std::future<std::string> WatchAsync(const std::string& query) {
        return std::async(std::launch::async,
                          [host = Host(), query] { return Get(host, kWatch + query); });
    }

    TestServer server_{{"--seed", "demo", "--watch-quiet", "2"}};
    MemberSession demo_, guest2_;
};

TEST_F(BoardWatch, APublicationWakesTheWatchersOfItsListsOnly) {
    const std::string seen = MaxId();
    auto shanghai = WatchAsync("Code0=" + Esc("上海") + "&inType0=8&maxid0=" + seen);
    auto both = WatchAsync("Code0=" + Esc("深圳") + "&inType0=8&maxid0=" + seen +
                           "&KeyWords1=" + Esc("钢卷") + "&inType1=1&maxid1=" + seen);
    auto shenzhen = WatchAsync("Code0=" + Esc("深圳") + "&inType0=8&maxid0=" + seen);

    // Whether the watchers are held by now or not: a watcher that comes later finds the
    // notice newer than its maxid and is answered at once, with the same words.
    ASSERT_EQ(Publish("散货：上海到南通 钢卷 30吨", "上海", "1"), "AddOK");
    const std::string id = MaxId();
    EXPECT_EQ(shanghai.get(), "OK,list0:" + id);
    EXPECT_EQ(both.get(), "OK,list1:" + id);  // its second list only (bulk, with the keyword)
    EXPECT_EQ(shenzhen.get(), "OK");          // the quiet answer
}

TEST_F(BoardWatch, SomethingNewAlreadyIsAnsweredAtOnce) {
    const std::string dealt = MaxMark("deal");
    ASSERT_EQ(Publish("明天上午外高桥提40HQ 2个 去昆山"), "AddOK");
    const std::string own = MaxId();
    ASSERT_EQ(Get(Host(), WithToken("/vexor/client/SetInfo.asp?action=SetSuccessInfoSign&thisid=" +
                                        own + "&Msg_Flag=" + demo_.id,
                                    demo_.token)),
              "SetOK");
    const std::string before = std::to_string(std::stoll(own) - 1);
    EXPECT_EQ(Get(Host(), std::string(kWatch) + "Code0=" + Esc("上海") + "&inType0=8&maxid0=" +
                              before + "&DealMaxID=" + dealt + "&DelMaxID=" + MaxMark("del")),
              "OK,list0:" + own + ",dealt:" + MaxMark("deal"));
    // A list not loaded yet (no maxid) has nothing to catch up on; marks not asked for
    // (no ids) are not watched.
    EXPECT_EQ(Get(Host(), std::string(kWatch) + "Code0=" + Esc("上海") + "&inType0=8"), "OK");

    for (const char* bad :
         {"", "Code0=a&inType0=5", "Code0=a&maxid0=x", "DealMaxID=-1", "userid=abc", "Code8=a"}) {
        EXPECT_EQ(Get(Host(), std::string(kWatch) + bad).substr(0, 8), "HTTP 400") << bad;
    }
    // The chat is the member's own: its session is needed.
    EXPECT_EQ(
        Get(Host(), std::string(kWatch) + "userid=" + demo_.id + "&SessionToken=" + guest2_.token),
        "TokenRefused");
}

TEST_F(BoardWatch, AMarkAndAChatLineWakeTheirWatchers) {
    ASSERT_EQ(Publish("上海到宁波 20GP 1个 今天装"), "AddOK");
    const std::string own = MaxId();
    const std::string chatSeen = std::to_string(
        Db("SELECT coalesce(max(id), 0) FROM messages WHERE receiver_id = " + demo_.id +
           " AND delivered = 0"));
    auto marks = WatchAsync("Code0=" + Esc("上海") + "&inType0=8&maxid0=" + own +
                            "&DealMaxID=" + MaxMark("deal") + "&DelMaxID=" + MaxMark("del"));
    auto chat = WatchAsync("userid=" + demo_.id + "&SessionToken=" + demo_.token +
                           "&ChatMaxID=" + chatSeen);
    ASSERT_EQ(Get(Host(), WithToken("/vexor/client/SetInfo.asp?action=SetDelInfoSign&thisid=" +
                                        own + "&Msg_Flag=" + demo_.id,
                                    demo_.token)),
              "SetOK");
    ASSERT_EQ(Post(Host(), "/vexor/client/ChatInfo.asp?action=SendMsgInfo&RecvUserID=" + demo_.id +
                               "&SendUserID=" + guest2_.id + "&SessionToken=" + guest2_.token +
                               "&RTFContent=" + Esc("在吗")),
              "AddOK");
    const std::string line = std::to_string(Db("SELECT max(id) FROM messages"));
    // Held: woken without the mark's id; answered at once: with it.
    const std::string woken = marks.get();
    EXPECT_TRUE(woken == "OK,deleted" || woken == "OK,deleted:" + MaxMark("del")) << woken;
    EXPECT_EQ(chat.get(), "OK,chat:" + line);
}

TEST(BoardWatchFront, HeldWatchersCountAgainstTheLimitsAndTheConnectionGoesOn) {
    TestServer server({"--seed", "demo", "--watch-quiet", "2", "--max-per-address", "2"});
    ASSERT_TRUE(server.Ok());
    const std::string seen =
        std::to_string(DbInt(server.DbPath(), "SELECT max(id) FROM notices", {}));
    const std::string watch = "GET " + std::string(kWatch) + "Code0=" + Esc("深圳") +
                              "&inType0=8&maxid0=" + seen + " HTTP/1.1\r\nHost: board\r\n\r\n";
    int first = ConnectTo(server.Port());
    int second = ConnectTo(server.Port());
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_EQ(::send(first, watch.data(), watch.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(watch.size()));
    // A request pipelined behind the held one waits for its reply, then is served.
    const std::string both = watch + "GET /vexor/client/checkhost.htm HTTP/1.1\r\nHost: b\r\n\r\n";
    ASSERT_EQ(::send(second, both.data(), both.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(both.size()));

    // Both connections are held: a third from the same address is refused.
    std::string refusal;
    int third = ConnectTo(server.Port());
    std::string pending;
    refusal = ReadReply(third, pending, milliseconds(5000));
    EXPECT_EQ(refusal.substr(0, 12), "HTTP/1.1 503");
    ::close(third);

    std::string firstPending, secondPending;
    std::string quiet = ReadReply(first, firstPending, milliseconds(10000));
    ASSERT_EQ(quiet.substr(0, 15), "HTTP/1.1 200 OK") << quiet;
    EXPECT_EQ(BodyText(quiet), "OK");
    EXPECT_EQ(BodyText(ReadReply(second, secondPending, milliseconds(10000))), "OK");
    EXPECT_NE(ReadReply(second, secondPending, milliseconds(10000)).find("200 OK"),
              std::string::npos);

    // The connection is kept alive after the held reply.
    const std::string probe = "GET /vexor/client/checkhost.htm HTTP/1.1\r\nHost: b\r\n\r\n";
    ASSERT_EQ(::send(first, probe.data(), probe.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(probe.size()));
    EXPECT_NE(ReadReply(first, firstPending, milliseconds(10000)).find("200 OK"),
              std::string::npos);
    ::close(first);
    ::close(second);

    // Watchers that go away free their places (the front sees them go, no reply is due).
    for (int i = 0; i < 2; ++i) {
        int gone = ConnectTo(server.Port());
        ASSERT_EQ(::send(gone, watch.data(), watch.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(watch.size()));
        ::close(gone);
    }
    int served = 0;
    for (int attempt = 0; attempt < 200 && served < 2; ++attempt) {
        served = Exchange(server.Host(), "GET", "/vexor/client/checkhost.htm").status == 200
                     ? served + 1
                     : 0;
        if (served < 2) std::this_thread::sleep_for(milliseconds(50));
    }
    EXPECT_EQ(served, 2);
}

}  // namespace
}  // namespace velkor::test
