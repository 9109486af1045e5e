// A board server behind a load balancer it trusts: the client is the last address of the
// balancer's X-Forwarded-For, for the login throttle and the access log; from anyone else the
// header means nothing.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "server/board_requests.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace velkor::test {
namespace {

std::string LoginVia(const std::string& host, const std::string& forwardedFor,
                     const std::string& password) {
    size_t colon = host.rfind(':');
    httplib::Client client(host.substr(0, colon), std::stoi(host.substr(colon + 1)));
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    client.set_url_encode(false);
    httplib::Headers headers = {{"X-Forwarded-For", forwardedFor}};
    auto r = client.Post(
        "/vexor/client/client_login.asp?action=Login_Client&loginSign=0&username=demo&password=" +
            password,
        headers);
    if (!r || r->status != 200) return "";
    return GbkToUtf8(Base64DecodeLenient(r->body));
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(BoardBehindProxy, TheBalancersForwardedAddressIsTheClient) {
    TempDir logs;
    TestServer server(
        {"--seed", "demo", "--trusted-proxy", "127.0.0.1", "--access-log", logs.File("proxy.log")});
    ASSERT_TRUE(server.Ok());
    // A guesser behind the balancer fails five times: the owner behind the same balancer,
    // from another address, is checked at once (all would be one address without the header).
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(LoginVia(server.Host(), "198.51.100.7, 10.0.0.1", "wrong"), "PassError") << i;
    }
    EXPECT_EQ(SplitAll(LoginVia(server.Host(), "10.0.0.2", "demo123"), "@@@@@").size(), 47u);
    ASSERT_EQ(server.Stop(), 0);  // the log is complete
    std::string log = Slurp(logs.File("proxy.log"));
    EXPECT_NE(log.find("10.0.0.1"), std::string::npos) << log;
    EXPECT_NE(log.find("10.0.0.2"), std::string::npos) << log;
    EXPECT_EQ(log.find("198.51.100.7"), std::string::npos) << log;  // the client's own word

    // Without the option the header is anybody's word and is ignored.
    TestServer plain({"--seed", "demo", "--access-log", logs.File("plain.log")});
    ASSERT_TRUE(plain.Ok());
    LoginVia(plain.Host(), "10.0.0.3", "demo123");
    ASSERT_EQ(plain.Stop(), 0);
    std::string plainLog = Slurp(logs.File("plain.log"));
    EXPECT_EQ(plainLog.find("10.0.0.3"), std::string::npos) << plainLog;
    EXPECT_NE(plainLog.find("127.0.0.1"), std::string::npos) << plainLog;
}

}  // namespace
}  // namespace velkor::test
