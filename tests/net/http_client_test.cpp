/*
 * Exercises HttpClient against two local servers: a routed loopback server whose handlers send
 * fixed or query-chosen bodies, and a raw server that sends one scripted reply or never answers.
 * Each test calls Request or Download and checks the result. Request returns the decoded or raw
 * reply text, or the word "Error" on any failure. Download returns 0 or -1, and the target file is
 * either written whole or left as it was. The echo route records each request under a mutex so
 * tests can inspect the request line and headers, and other threads drive time-outs, aborts and
 * Close while a transfer is held open.
 */
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "support/loopback_http_server.h"
#include "support/raw_http_server.h"
#include "support/temp_dir.h"
#include "wire/base64.h"
#include "wire/gbk.h"

namespace velkor {
namespace {

namespace fs = std::filesystem;
using test::LoopbackHttpServer;
using test::RawHttpServer;
using test::TempDir;

// Short limits for the server that never answers; everything else keeps the defaults so a
// busy machine cannot turn a success into a time-out.
HttpTimeouts ShortTimeouts() {
    HttpTimeouts t;
    t.connectMs = 2000;
    t.totalMs = 400;
    t.downloadTotalMs = 2000;
    return t;
}

// gtest builds a new fixture for each test, so every test gets its own server, client and an empty
// seen_.
class HttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& r = server_.Routes();
        // The path suffix after /reply/ is ignored and only the query picks the reply, so this one
        // route serves every decoding case in the table below.
        r.Get(R"(/reply/(.*))", [](const httplib::Request& req, httplib::Response& res) {
            // The body is whatever the test names in the query, sent as it is.
            res.set_content(req.get_param_value("body"), "text/plain");
        });
        r.Get("/nul", [](const httplib::Request&, httplib::Response& res) {
            // The explicit length 7 keeps the NUL and the "OK" after it; built from the literal
            // alone, the string would stop at the NUL and the case would prove nothing.
            res.set_content(std::string("Test\0OK", 7), "text/plain");
        });
        r.Get("/gbk", [](const httplib::Request&, httplib::Response& res) {
            // GBK bytes wrapped in Base64, so Decoded mode must undo both layers to give back the
            // UTF-8 text.
            res.set_content(Base64Encode(Utf8ToGbk("上海到深圳")), "text/plain");
        });
        r.Get("/gbkraw", [](const httplib::Request&, httplib::Response& res) {
            // Plain GBK with no Base64: the Raw case expects UTF-8 text back, so Raw mode still
            // converts from GBK and only skips the Base64 step.
            res.set_content(Utf8ToGbk("有货"), "text/plain");
        });
        r.Get("/status/404", [](const httplib::Request&, httplib::Response& res) {
            // Error statuses carry a body that would decode correctly, so an "Error" result can
            // only come from the status.
            res.status = 404;
            res.set_content("VGVzdE9L", "text/plain");
        });
        r.Get("/status/500", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("VGVzdE9L", "text/plain");
        });
        r.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            // RepliesInBothModes expects "TestOK" here, so the client follows the redirect to the
            // reply route.
            res.set_redirect("/reply/x?body=VGVzdE9L");
        });
        // The handler runs on the server's threads, so seen_ is appended under mutex_.
        auto echo = [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex_);
                seen_.push_back(req);
            }
            // Base64 of "OK", so a Decoded request that reaches echo returns exactly "OK".
            res.set_content(Base64Encode("OK"), "text/plain");
        };
        r.Get("/echo", echo);
        r.Post("/echo", echo);
        r.Get("/file", [](const httplib::Request&, httplib::Response& res) {
            std::string bytes;
            // Byte i is i*7 cut to a char, so the 100000 bytes are not all the same and a
            // truncated or shifted write changes the size or the last byte.
            for (int i = 0; i < 100000; ++i) bytes += static_cast<char>(i * 7);
            res.set_content(bytes, "application/octet-stream");
        });
        r.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
            // A zero-length body: Download must still create the file, with size 0.
            res.set_content("", "application/octet-stream");
        });
        server_.Start();
    }

    std::string Get(const std::string& path, ReplyMode mode = ReplyMode::Decoded) {
        return client_.Request("GET", server_.Host(), path, mode);
    }

    LoopbackHttpServer server_;
    HttpClient client_;
    std::mutex mutex_;
    // Requests that reached /echo, in the order they arrived.
    std::vector<httplib::Request> seen_;
};

TEST_F(HttpClientTest, RepliesInBothModes) {
    struct Case {
        std::string path;
        ReplyMode mode;
        std::string expected;
    } cases[] = {
        {"/reply/a?body=VGVzdE9L", ReplyMode::Decoded, "TestOK"},
        {"/reply/a?body=VGVzdE9L", ReplyMode::Raw, "VGVzdE9L"},
        {"/reply/a?body=QUI", ReplyMode::Decoded, "AB"},  // padded before decoding
        {"/reply/a?body=", ReplyMode::Decoded, ""},       // an empty body is not a failure
        {"/gbk", ReplyMode::Decoded, "上海到深圳"},
        {"/gbkraw", ReplyMode::Raw, "有货"},
        {"/nul", ReplyMode::Raw, "Test"},  // the reply text ends at a NUL byte
        {"/moved", ReplyMode::Decoded, "TestOK"},
    };
    // Streaming the path names the failing row, since every row runs in one test.
    for (const auto& c : cases) EXPECT_EQ(Get(c.path, c.mode), c.expected) << c.path;
}

TEST_F(HttpClientTest, ErrorStatusesAndBadArgumentsGiveError) {
    EXPECT_EQ(Get("/status/404"), "Error");
    EXPECT_EQ(Get("/status/500", ReplyMode::Raw), "Error");
    EXPECT_EQ(Get("/nowhere"), "Error");
    // No PUT route exists, yet seen_ stays empty below, so the client refuses the method before
    // sending.
    EXPECT_EQ(client_.Request("PUT", server_.Host(), "/echo"), "Error");
    // A host that carries path or query characters is refused.
    EXPECT_EQ(client_.Request("GET", "evil.example/x?", "/echo"), "Error");
    // A path without a leading slash is refused.
    EXPECT_EQ(client_.Request("GET", server_.Host(), "echo"), "Error");
    // A CR LF in the path would start a new header line; the request is refused.
    EXPECT_EQ(client_.Request("GET", server_.Host(), "/echo?a=1\r\nX: y"), "Error");
    // Nothing listens on port 1.
    EXPECT_EQ(client_.Request("GET", "127.0.0.1:1", "/echo"), "Error");
    // None of the bad calls reached the echo route, so every refusal above happens before anything
    // is sent.
    EXPECT_TRUE(seen_.empty());
}

TEST_F(HttpClientTest, RequestLineAndHeadersAsTheServerSeesThem) {
    // The query is already percent-escaped; the server decodes name to the two raw bytes checked
    // below.
    ASSERT_EQ(client_.Request("POST", server_.Host(), "/echo?action=Reg&name=%C9%CF"), "OK");
    // Raw high bytes and a "#" inside the query value, neither escaped by the caller.
    ASSERT_EQ(client_.Request("GET", server_.Host(), "/echo?a=\xC9\xCF#1"), "OK");
    ASSERT_EQ(seen_.size(), 2u);

    const httplib::Request& post = seen_[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.version, "HTTP/1.0");
    EXPECT_TRUE(post.body.empty());
    EXPECT_FALSE(post.has_header("Content-Type"));
    EXPECT_EQ(post.get_header_value("Content-Length"), "0");  // HTTP/1.0 wants it on a POST
    EXPECT_EQ(post.get_param_value("name"), "\xC9\xCF");
    // The agent text is "Agent" followed by one or more digits.
    EXPECT_TRUE(std::regex_match(post.get_header_value("User-Agent"), std::regex("Agent[0-9]+")));

    const httplib::Request& get = seen_[1];
    EXPECT_EQ(get.method, "GET");
    // Raw GBK bytes travel unchanged; "#" is part of the value, not a fragment.
    EXPECT_EQ(get.get_param_value("a"), "\xC9\xCF#1");
}

// Eight threads, each with its own client, send 10 requests apiece, so 80 replies must all decode;
// mismatches are counted atomically because every thread writes the counter.
TEST_F(HttpClientTest, ManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            HttpClient client;
            for (int i = 0; i < 10; ++i) {
                if (client.Request("GET", server_.Host(), "/gbk") != "上海到深圳") ++wrong;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
}

// Each case gets a fresh raw server that sends its reply and closes, so a client that reads to end
// of stream would see the whole text.
TEST(HttpClientRawServer, RefusesRepliesWithoutTheWholeAnnouncedBody) {
    HttpClient client;
    struct Case {
        const char* what;
        std::string reply;
    } cases[] = {
        {"no Content-Length", "HTTP/1.0 200 OK\r\n\r\nVGVzdE9L"},
        {"body shorter than announced", "HTTP/1.0 200 OK\r\nContent-Length: 20\r\n\r\nVGVzdE9L"},
        {"unreadable length", "HTTP/1.0 200 OK\r\nContent-Length: 8x\r\n\r\nVGVzdE9L"},
        {"length beyond the cap", "HTTP/1.0 200 OK\r\nContent-Length: 999999999999\r\n\r\nQQ=="},
        {"no reply at all", ""},
    };
    for (const auto& c : cases) {
        RawHttpServer server(RawHttpServer::Behaviour::ReplyAndClose, c.reply);
        EXPECT_EQ(client.Request("GET", server.Host(), "/vexor/client/checkhost.htm"), "Error")
            << c.what;
    }
    // The same peer with a correct length is fine, so the cases above fail for their reason.
    RawHttpServer good(RawHttpServer::Behaviour::ReplyAndClose,
                       "HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\nVGVzdE9L");
    // The client reused after five failures still works.
    EXPECT_EQ(client.Request("GET", good.Host(), "/x"), "TestOK");
    ASSERT_EQ(good.Requests().size(), 1u);
    // The request line is exactly the method, the path as given and HTTP/1.0.
    EXPECT_TRUE(good.Requests()[0].starts_with("GET /x HTTP/1.0\r\n"));
}

TEST(HttpClientRawServer, ServerThatNeverAnswersTimesOut) {
    RawHttpServer server(RawHttpServer::Behaviour::NeverAnswer);
    HttpClient client(ShortTimeouts());
    EXPECT_EQ(client.Request("GET", server.Host(), "/vexor/client/GetNums.asp"), "Error");
    TempDir dir;
    EXPECT_EQ(client.Download("http://" + server.Host() + "/x", dir.File("a.CRS")), -1);
    // The timed-out download leaves no file, temporary or final, in the directory.
    EXPECT_TRUE(dir.Entries().empty());
}

// A closing client must not wait for a peer that never answers: requests and downloads in
// flight end as soon as they are aborted (the default 30 s time-out would otherwise hold
// them), and after Close every request fails without touching the network.
TEST(HttpClientRawServer, AbortEndsTransfersInFlightAndCloseRefusesLaterOnes) {
    RawHttpServer server(RawHttpServer::Behaviour::NeverAnswer);
    HttpClient client;  // the real time-outs
    TempDir dir;
    std::string reply = "pending";
    int downloaded = 1;
    std::thread request([&] { reply = client.Request("GET", server.Host(), "/held"); });
    std::thread download(
        [&] { downloaded = client.Download("http://" + server.Host() + "/f", dir.File("a.CRS")); });
    while (server.Requests().size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    client.AbortInFlight();
    request.join();
    download.join();
    EXPECT_EQ(reply, "Error");
    EXPECT_EQ(downloaded, -1);
    EXPECT_TRUE(dir.Entries().empty());

    // An abort concerns what was in flight: the next request goes out again.
    RawHttpServer good(RawHttpServer::Behaviour::ReplyAndClose,
                       "HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\nVGVzdE9L");
    EXPECT_EQ(client.Request("GET", good.Host(), "/x"), "TestOK");

    std::thread closing([&] { reply = client.Request("GET", server.Host(), "/held2"); });
    while (server.Requests().size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    client.Close();
    closing.join();
    EXPECT_EQ(reply, "Error");
    EXPECT_EQ(client.Request("GET", good.Host(), "/x"), "Error");
    // The good server still counts one request, so the refused request after Close never reached
    // the network.
    EXPECT_EQ(good.Requests().size(), 1u);
}

TEST_F(HttpClientTest, DownloadWritesTheWholeFile) {
    TempDir dir;
    // An older file under the target name must be replaced, not appended to.
    dir.Write("Client.CRS", "old");
    ASSERT_EQ(client_.Download(server_.Url("/file"), dir.File("Client.CRS")), 0);
    std::string bytes = dir.Read("Client.CRS");
    ASSERT_EQ(bytes.size(), 100000u);
    // 99999*7 = 699993, which is 89 modulo 256, so the last byte must be 89.
    EXPECT_EQ(bytes[99999], static_cast<char>(99999 * 7));

    ASSERT_EQ(client_.Download(server_.Url("/empty"), dir.File("empty.bin")), 0);
    EXPECT_TRUE(fs::exists(dir.File("empty.bin")));
    EXPECT_EQ(fs::file_size(dir.File("empty.bin")), 0u);
    // Exactly the two target files remain, so no temporary file is left behind.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Client.CRS", "empty.bin"}));
}

TEST_F(HttpClientTest, FailedDownloadLeavesNoFile) {
    TempDir dir;
    // A 404 reply, a non-http scheme and a target in a directory that does not exist each fail
    // with -1.
    EXPECT_EQ(client_.Download(server_.Url("/status/404"), dir.File("a.CRS")), -1);
    EXPECT_EQ(client_.Download("ftp://" + server_.Host() + "/file", dir.File("b.CRS")), -1);
    EXPECT_EQ(client_.Download(server_.Url("/file"), dir.File("missing/c.CRS")), -1);
    EXPECT_TRUE(dir.Entries().empty());
}

TEST(HttpClientRawServer, BrokenDownloadLeavesNoFileAndKeepsTheOldOne) {
    TempDir dir;
    dir.Write("Update.exe", "previous");
    // Only 5000 of the 9000 announced bytes arrive before the server closes.
    std::string body(5000, 'x');
    RawHttpServer server(RawHttpServer::Behaviour::ReplyAndClose,
                         "HTTP/1.0 200 OK\r\nContent-Length: 9000\r\n\r\n" + body);
    HttpClient client;
    EXPECT_EQ(client.Download("http://" + server.Host() + "/Update.exe", dir.File("Update.exe")),
              -1);
    // The failed download leaves the previous file's content untouched.
    EXPECT_EQ(dir.Read("Update.exe"), "previous");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Update.exe"});
}

}  // namespace
}  // namespace velkor
