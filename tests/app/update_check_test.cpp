#include "app/update_check.h"

#include <gtest/gtest.h>

#include <set>

#include "scripted_transport.h"

namespace velkor {
namespace {

using testing_support::ScriptedTransport;
using testing_support::SentRequest;

TEST(VersionReply, Fields) {
    struct Case {
        const char* reply;
        const char* version;
        const char* address;
    } cases[] = {
        {"x#1.6.0.0#http://h/new.CRS#y", "1.6.0.0", "http://h/new.CRS"},
        {"#2.0#http://h/a#", "2.0", "http://h/a"},
        {"x#1.6.0.0#http://h/a", "1.6.0.0", ""},  // address lacks its closing "#"
        {"x#1.6.0.0", "", ""},
        {"1.6.0.0", "", ""},
        {"", "", ""},
        {"##", "", ""},
    };
    for (const auto& c : cases) {
        VersionOffer o = ParseVersionReply(c.reply);
        EXPECT_EQ(o.version, c.version) << c.reply;
        EXPECT_EQ(o.address, c.address) << c.reply;
    }
}

// Records every step; downloads fail for the URLs in failing.
class FakeSteps : public UpdateSteps {
  public:
    int Download(const std::string& url, const std::string& path) override {
        log.push_back("download " + url + " -> " + path);
        if (failing.count(url)) return -1;
        files.insert(path);
        return 0;
    }
    void RemoveFile(const std::string& path) override {
        log.push_back("remove " + path);
        files.erase(path);
    }
    void SetCaption(std::string_view c) override { log.push_back("caption " + std::string(c)); }
    void ShowNotice(std::string_view t) override { log.push_back("notice " + std::string(t)); }
    void SleepMs(int ms) override { log.push_back("sleep " + std::to_string(ms)); }
    bool StartUpdater(const std::string& path) override {
        log.push_back("start " + path);
        return startWorks;
    }

    std::vector<std::string> log;
    std::set<std::string> failing;
    std::set<std::string> files;
    bool startWorks = true;
};

const UpdateConfig kConfig{"1.5.0.1", "h:1", "/p/velkor.CRS", "/p/UpDate.sh",
                           "http://h:1/vexor/software/Update.exe"};

struct Fixture {
    explicit Fixture(std::string reply) {
        transport.answer = [reply](const SentRequest&) { return reply; };
    }
    ScriptedTransport transport;
    FakeSteps steps;
};

TEST(UpdateAuto, Sequences) {
    const std::string offer = "v#1.6.0.0#http://h:1/vexor/software/velkor.CRS#";
    const std::string newClient = "download http://h:1/vexor/software/velkor.CRS -> /p/velkor.CRS";
    const std::string updater = "download http://h:1/vexor/software/Update.exe -> /p/UpDate.sh";
    struct Case {
        const char* name;
        std::string reply;
        std::set<std::string> failing;
        bool startWorks;
        UpdateResult result;
        std::vector<std::string> log;
        std::set<std::string> filesLeft;
    } cases[] = {
        {"update",
         offer,
         {},
         true,
         UpdateResult::UpdaterStarted,
         {"caption 正在升级,请稍候...", newClient, updater, "caption 升级成功,正在加载!",
          "start /p/UpDate.sh"},
         {"/p/velkor.CRS", "/p/UpDate.sh"}},
        {"same minor", "v#1.5.3.0#http://h:1/x#", {}, true, UpdateResult::NoUpdate, {}, {}},
        {"server error", "Error", {}, true, UpdateResult::NoUpdate, {}, {}},
        {"no separator", "1.6.0.0", {}, true, UpdateResult::NoUpdate, {}, {}},
        {"client download fails",
         offer,
         {"http://h:1/vexor/software/velkor.CRS"},
         true,
         UpdateResult::Failed,
         {"caption 正在升级,请稍候...", newClient},
         {}},
        {"updater download fails",
         offer,
         {"http://h:1/vexor/software/Update.exe"},
         true,
         UpdateResult::Failed,
         {"caption 正在升级,请稍候...", newClient, updater, "remove /p/velkor.CRS"},
         {}},
        {"updater does not start",
         offer,
         {},
         false,
         UpdateResult::Failed,
         {"caption 正在升级,请稍候...", newClient, updater, "caption 升级成功,正在加载!",
          "start /p/UpDate.sh", "remove /p/UpDate.sh", "remove /p/velkor.CRS"},
         {}},
        {"not a web address",
         "v#2.0#file:///etc/passwd#",
         {},
         true,
         UpdateResult::Failed,
         {"caption 正在升级,请稍候..."},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.reply);
        f.steps.failing = c.failing;
        f.steps.startWorks = c.startWorks;
        EXPECT_EQ(CheckUpdateAuto(f.transport, f.steps, kConfig), c.result);
        EXPECT_EQ(f.steps.log, c.log);
        EXPECT_EQ(f.steps.files, c.filesLeft);
        ASSERT_EQ(f.transport.sent.size(), 1u);
        EXPECT_EQ(f.transport.sent[0].verb, "GET");
        EXPECT_EQ(f.transport.sent[0].path, "/vexor/client/UpdateVersion.asp?action=Auto");
    }
}

TEST(UpdateManual, Sequences) {
    const std::string offer = "v#2.0#http://h:1/vexor/software/velkor.CRS#";
    {
        Fixture f(offer);
        EXPECT_EQ(CheckUpdateManual(f.transport, f.steps, kConfig, false), UpdateResult::NoUpdate);
        EXPECT_TRUE(f.transport.sent.empty());
    }
    {
        Fixture f(offer);
        EXPECT_EQ(CheckUpdateManual(f.transport, f.steps, kConfig, true),
                  UpdateResult::RestartNeeded);
        EXPECT_EQ(f.transport.sent.at(0).path, "/vexor/client/UpdateVersion.asp?action=Hand");
        EXPECT_EQ(f.steps.log, (std::vector<std::string>{
                                   "notice 程序检测到新版本,点击＂确定＂进行升级",
                                   "download http://h:1/vexor/software/velkor.CRS -> /p/velkor.CRS",
                                   "download http://h:1/vexor/software/Update.exe -> /p/UpDate.sh",
                                   "notice 升级成功,需要重新加载!", "sleep 1000"}));
    }
    {
        Fixture f("v#1.5.9.9#http://h:1/x#");
        EXPECT_EQ(CheckUpdateManual(f.transport, f.steps, kConfig, true), UpdateResult::NoUpdate);
        EXPECT_EQ(f.steps.log,
                  std::vector<std::string>{"notice 您所使用的已经是最新版本，不需要更新！"});
    }
    {
        Fixture f("Error");
        EXPECT_EQ(CheckUpdateManual(f.transport, f.steps, kConfig, true), UpdateResult::NoUpdate);
        EXPECT_TRUE(f.steps.log.empty());
    }
    {
        Fixture f(offer);
        f.steps.failing = {"http://h:1/vexor/software/Update.exe"};
        EXPECT_EQ(CheckUpdateManual(f.transport, f.steps, kConfig, true), UpdateResult::Failed);
        EXPECT_TRUE(f.steps.files.empty());
        EXPECT_EQ(f.steps.log.back(), "remove /p/velkor.CRS");
    }
}

TEST(IsVersionNewer, ComparesTheFirstTwoNumbers) {
    struct Case {
        const char* current;
        const char* offered;
        bool newer;
    } cases[] = {
        {"1.5.0.1", "1.6.0.0", true},
        {"1.5.0.1", "1.5.3.0", false},  // only major and minor count
        {"1.5.0.1", "1.5.9.9", false},
        {"1.5.0.1", "2.0", true},    // the major number decides
        {"1.5.0.1", "1.10", false},  // no second dot: minor counts as 0
        {"1.5.0.1", "1.10.0", true},
        {"1.5.0.1", "", false},
        {"1.5.0.1", "1.4.9.9", false},
        {"1.5.0.1", "x.y", false},
        {"1.5.0.1", "99999999999999999999.0", true},  // clamped, not undefined
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsVersionNewer(c.current, c.offered), c.newer) << c.offered;
    }
}

}  // namespace
}  // namespace velkor
