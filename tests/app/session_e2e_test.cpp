// The session logic against the reference board server: host probe, login replies and the
// automatic update's downloads and signature check.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/host_selector.h"
#include "app/login_flow.h"
#include "app/update_check.h"
#include "dead_port.h"
#include "net/http_client.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/update_signer.h"

namespace velkor {
namespace {

namespace fs = std::filesystem;

class SessionAgainstServer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server_ = new test::TestServer({"--seed", "demo"}); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server_->Ok()); }

    static test::TestServer* server_;
    HttpClient http_;
    StoppableSleeper sleeper_;
};
test::TestServer* SessionAgainstServer::server_ = nullptr;

TEST_F(SessionAgainstServer, ProbeSettlesOnTheAnsweringHost) {
    fs::path cfg = fs::path(server_->Dir()) / "probe-Cfg.dat";
    SettingsStore settings(cfg.string());
    testing_support::DeadPort dead;
    HostSelector hosts(http_, settings, {dead.Host(), server_->Host()},
                       {.networkPresent = &HttpClient::LocalNetworkPresent,
                        .randomBelow = [](int) { return 0; },
                        .noNetwork = {}});
    EXPECT_TRUE(hosts.SelectServerHost());
    EXPECT_EQ(hosts.CurrentHost(), server_->Host());
    EXPECT_EQ(settings.Read(settings::kSystem, settings::kInitLoginUrl), server_->Host());
}

TEST_F(SessionAgainstServer, LoginRepliesAndTheirMessages) {
    struct Case {
        const char* user;
        const char* password;
        std::string_view message;  // empty: logged in
    } cases[] = {
        {"demo", "demo123", ""},
        {"demo", "wrong", login_text::kPassError},
        {"nosuchuser", "demo123", login_text::kUserOrPassError},
        {"pending", "pending123", login_text::kNotGoInSign},
        {"nophone", "nophone123", login_text::kEmptyPhone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        ServerSession session;
        session.SetCredentials(c.user, c.password);
        LoginResult r = Login(http_, server_->Host(), session, sleeper_);
        EXPECT_EQ(r.ok, c.message.empty());
        EXPECT_EQ(r.message, c.message);
        if (r.ok) {
            EXPECT_GT(session.userId, 0);
            EXPECT_EQ(session.city, "上海");
            EXPECT_EQ(session.phone, "021-58881234");
            EXPECT_EQ(MainWindowTitle(session), "Velkor 上海集卡信息网　客服电话：021-58886600");
        }
    }
}

TEST_F(SessionAgainstServer, UnreachableServerFailsAfterAllAttempts) {
    ServerSession session;
    session.SetCredentials("demo", "demo123");
    testing_support::DeadPort dead;
    LoginResult r = Login(http_, dead.Host(), session, sleeper_);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, login_text::kLoginFailed);
}

// Real downloads into a program directory; running the new client and starting the updater
// are only recorded.
class DownloadingSteps : public UpdateSteps {
  public:
    explicit DownloadingSteps(HttpClient& http) : http_(http) {}
    int Download(const std::string& url, const std::string& path) override {
        return http_.Download(url, path);
    }
    void RemoveFile(const std::string& path) override { fs::remove(path); }
    void SetCaption(std::string_view) override {}
    void ShowNotice(std::string_view text) override { notices.emplace_back(text); }
    void SleepMs(int) override {}
    std::optional<std::string> RunForVersion(const std::string& path) override {
        ran = path;
        return "velkor 1.6.0.0\n";
    }
    bool StartUpdater(const std::string& path) override {
        started = path;
        return true;
    }
    std::string ran, started;
    std::vector<std::string> notices;

  private:
    HttpClient& http_;
};

TEST(UpdateAgainstServer, OnlyAClientSignedWithTheKeyIsKept) {
    const std::string newClient = "#!/bin/sh\necho velkor 1.6.0.0\n";
    test::UpdateSigner key, stranger;
    struct Case {
        const char* name;
        const test::UpdateSigner* signer;  // null: no signature served
        bool accepted;
    } cases[] = {
        {"signed with the key", &key, true},
        {"signed with another key", &stranger, false},
        {"unsigned", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir files;
        fs::create_directories(files.File("bin"));
        files.Write("velkor", newClient);
        if (c.signer) c.signer->SignFile(files.File("velkor"));
        test::TestServer server(
            {"--seed", "demo", "--update-version", "1.6.0.0", "--update-dir", files.Path()});
        ASSERT_TRUE(server.Ok());

        HttpClient http;
        DownloadingSteps steps(http);
        UpdateConfig config{"1.5.0.1", server.Host(), files.File("bin/velkor.CRS"),
                            files.File("bin/velkor-updater"), key.PublicKey()};
        UpdateResult r = CheckUpdateAuto(http, steps, config);
        if (c.accepted) {
            EXPECT_EQ(r, UpdateResult::UpdaterStarted);
            EXPECT_EQ(steps.ran, config.newClientFile);
            EXPECT_EQ(steps.started, config.updaterFile);
            EXPECT_EQ(files.Read("bin/velkor.CRS"), newClient);
            EXPECT_TRUE(steps.notices.empty());
        } else {
            EXPECT_EQ(r, UpdateResult::Failed);
            EXPECT_TRUE(steps.ran.empty());
            EXPECT_TRUE(steps.started.empty());
            EXPECT_EQ(steps.notices,
                      std::vector<std::string>{std::string(update_text::kBadSignature)});
        }
        // Nothing but the accepted client stays behind: no signature, no rejected file.
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(files.File("bin")))
            left.push_back(e.path().filename());
        EXPECT_EQ(left,
                  c.accepted ? std::vector<std::string>{"velkor.CRS"} : std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace velkor
