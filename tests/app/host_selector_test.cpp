/*
 * Tests HostSelector, which picks a server host by probing each candidate with a raw GET and keeps
 * the first host that answers with exactly "TestOK". The fixture answers probes from a map of host
 * to reply and keeps the settings file in a temporary directory, where a successful probe records
 * the host under kInitLoginUrl. A remembered host is tried once, in the turn of the randomly drawn
 * built-in host, before the other built-in host. A failed network check can end a probe early.
 * CurrentHost must stay whole while another thread replaces it. IsValidHostText accepts only a
 * host or host:port.
 */
#include "app/host_selector.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

#include "scripted_transport.h"
#include "support/temp_dir.h"

namespace velkor {
namespace {

using testing_support::ScriptedTransport;
using testing_support::SentRequest;

class HostSelectorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        settings_ = std::make_unique<SettingsStore>(dir_.File("Cfg.dat"));
        // Every probe must be a raw GET of kProbePath; a host missing from replies_ gets "Error".
        transport_.answer = [this](const SentRequest& r) {
            EXPECT_EQ(r.verb, "GET");
            EXPECT_EQ(r.path, kProbePath);
            EXPECT_EQ(r.mode, ReplyMode::Raw);
            auto it = replies_.find(r.host);
            return it == replies_.end() ? std::string("Error") : it->second;
        };
    }

    // randomBelow always returns first, so 0 starts the probe at "one:1" and 1 starts it at
    // "two:2"; both network callbacks are left empty.
    HostSelector Make(int first = 0, bool useRemembered = true) {
        return HostSelector(
            transport_, *settings_, {"one:1", "two:2"},
            {.networkPresent = {}, .randomBelow = [first](int) { return first; }, .noNetwork = {}},
            useRemembered);
    }
    std::vector<std::string> Probed() const {
        std::vector<std::string> hosts;
        for (const auto& r : transport_.sent) hosts.push_back(r.host);
        return hosts;
    }
    std::string Remembered() const {
        return settings_->Read(settings::kSystem, settings::kInitLoginUrl, "");
    }

    test::TempDir dir_;
    std::unique_ptr<SettingsStore> settings_;
    ScriptedTransport transport_;
    std::map<std::string, std::string> replies_;
};

TEST_F(HostSelectorTest, OnlyTheExactWordCounts) {
    struct Case {
        std::string reply;
        bool ok;
    } cases[] = {
        {"TestOK", true}, {"TestOK ", false}, {"testok", false}, {"", false}, {"Error", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // Clearing the section keeps a host remembered by an earlier case from being probed.
        settings_->DeleteSection(settings::kSystem);
        replies_ = {{"one:1", c.reply}};
        HostSelector hosts = Make();
        EXPECT_EQ(hosts.ProbeHost(), c.ok);
        // Only an accepted reply is written back as the remembered host.
        EXPECT_EQ(Remembered(), c.ok ? "one:1" : "");
    }
}

TEST_F(HostSelectorTest, RememberedHostIsProbedFirstAndOnlyOnce) {
    settings_->Write(settings::kSystem, settings::kInitLoginUrl, "kept:9");
    replies_ = {{"kept:9", "TestOK"}, {"two:2", "TestOK"}};
    // Make(1) would start at "two:2", yet the answering remembered host is the only one probed.
    HostSelector hosts = Make(1);
    EXPECT_TRUE(hosts.SelectServerHost());
    EXPECT_EQ(hosts.CurrentHost(), "kept:9");
    EXPECT_EQ(Probed(), std::vector<std::string>{"kept:9"});
    // Later selections start from the built-in hosts again.
    EXPECT_TRUE(hosts.SelectServerHost());
    EXPECT_EQ(hosts.CurrentHost(), "two:2");
}

TEST_F(HostSelectorTest, DeadRememberedHostFallsBackAndIsReplaced) {
    settings_->Write(settings::kSystem, settings::kInitLoginUrl, "gone:9");
    replies_ = {{"two:2", "TestOK"}};
    // Make(0) draws "one:1", but the remembered host takes that turn, so "one:1" is never probed
    // and "two:2" comes next.
    HostSelector hosts = Make(0);
    // The remembered host took the drawn host's turn; the other built-in host follows.
    EXPECT_TRUE(hosts.SelectServerHost());
    EXPECT_EQ(Probed(), (std::vector<std::string>{"gone:9", "two:2"}));
    EXPECT_EQ(hosts.CurrentHost(), "two:2");
    EXPECT_EQ(Remembered(), "two:2");
}

TEST_F(HostSelectorTest, RememberedErrorOrIgnoredHostIsNotUsed) {
    for (bool useRemembered : {true, false}) {
        transport_.sent.clear();
        // A remembered "Error" counts as no host; with useRemembered false even an answering
        // "kept:9" is skipped. Both runs therefore probe "one:1", which gets "Error", and then
        // "two:2".
        settings_->Write(settings::kSystem, settings::kInitLoginUrl,
                         useRemembered ? "Error" : "kept:9");
        replies_ = {{"two:2", "TestOK"}, {"kept:9", "TestOK"}};
        HostSelector hosts = Make(0, useRemembered);
        EXPECT_TRUE(hosts.SelectServerHost());
        EXPECT_EQ(Probed(), (std::vector<std::string>{"one:1", "two:2"}));
    }
}

TEST_F(HostSelectorTest, NeitherHostAnswers) {
    HostSelector hosts = Make(1);
    EXPECT_FALSE(hosts.SelectServerHost());
    // Starting at the second host, the order wraps to the first; nothing is remembered when all
    // fail.
    EXPECT_EQ(Probed(), (std::vector<std::string>{"two:2", "one:1"}));
    EXPECT_EQ(Remembered(), "");
}

TEST_F(HostSelectorTest, NoLocalNetworkEndsTheProbe) {
    replies_ = {{"one:1", "TestOK"}};
    int noNetwork = 0;
    std::vector<std::string> checked;
    HostSelector hosts(transport_, *settings_, {"one:1", "two:2"},
                       {.networkPresent =
                            [&](std::string_view h) {
                                checked.emplace_back(h);
                                return false;
                            },
                        .randomBelow = [](int) { return 0; },
                        .noNetwork = [&] { ++noNetwork; }});
    // The network check fails for the first host, so the probe ends at once: one message, no
    // request, and the second host is never checked.
    EXPECT_FALSE(hosts.ProbeHost());
    EXPECT_EQ(noNetwork, 1);
    EXPECT_EQ(checked, std::vector<std::string>{"one:1"});
    EXPECT_TRUE(transport_.sent.empty());
}

// Readers copy the host while a worker keeps replacing it: every copy is one whole host.
TEST_F(HostSelectorTest, ReadersGetWholeCopiesWhileTheHostChanges) {
    HostSelector hosts = Make();
    // Long hosts of different lengths make a torn copy show up as a mixed string.
    const std::string a(200, 'a'), b(300, 'b');
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) hosts.SetCurrentHost(i % 2 ? a : b);
        stop = true;
    });
    int torn = 0;
    while (!stop) {
        std::string h = hosts.CurrentHost();
        // "one:1" is accepted because the reader may copy the host before the writer's first
        // store.
        if (h != a && h != b && h != "one:1") ++torn;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
}

TEST(HostText, CommandLineHosts) {
    for (const char* ok :
         {"127.0.0.1", "127.0.0.1:8600", "localhost:1", "board-1.example.com", "h:65535"}) {
        EXPECT_TRUE(IsValidHostText(ok)) << ok;
    }
    for (const char* bad : {"", ":8600", "h:", "h:0", "h:65536", "h:80x", "h/x", "h x", "http://h",
                            "h:80:81", "user@h", "h?x"}) {
        EXPECT_FALSE(IsValidHostText(bad)) << bad;
    }
}

}  // namespace
}  // namespace velkor
