/*
 * Tests the update check in four parts: parsing the server's version reply and a build's --version
 * output, comparing versions, checking a detached signature and the hex form of its key, and
 * running CheckUpdateAuto and CheckUpdateManual step by step. The sequence tests build a Fixture
 * whose transport gives the same reply to every request. Its FakeSteps serve a build at
 * kClientUrl, signed by the fixture's own key. A case may change that setup first, then compares
 * the result, the step log and the files left in the temporary directory.
 */
#include "app/update_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "scripted_transport.h"
#include "support/temp_dir.h"
#include "support/update_signer.h"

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

// Only the first line counts, up to CR or LF. Its last space-separated word must be digits joined
// by dots and starting with a digit, so 'velkor', '1.6-beta' and '.6' give nullopt.
TEST(VersionReport, LastWordOfTheFirstLine) {
    struct Case {
        const char* output;
        std::optional<std::string> version;
    } cases[] = {
        {"velkor 1.6.0.0\n", "1.6.0.0"},
        {"velkor 2.0\r\nmore\n", "2.0"},
        {"1.6\n", "1.6"},
        {"velkor  1.6.0.0  \n", "1.6.0.0"},
        {"", std::nullopt},
        {"velkor\n", std::nullopt},
        {"velkor 1.6-beta\n", std::nullopt},
        {"velkor .6\n", std::nullopt},
        {"\nvelkor 1.6\n", std::nullopt},  // the first line is empty
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReportedVersion(c.output), c.version) << c.output;
    }
}

// Each case writes a fresh f and f.sig and checks them against signer's public key. Only that
// key's exact signature over the file's bytes verifies, and an empty file is signed like any
// other.
TEST(UpdateSignature, OnlyTheRightKeyOverTheSameBytesVerifies) {
    test::TempDir dir;
    test::UpdateSigner signer, other;
    const std::string data = "#!/bin/sh\necho new build\n";
    const std::string good = signer.Sign(data);
    std::string flipped = data;
    // Flipping the lowest bit of one byte keeps the length but changes the bytes the good
    // signature covered.
    flipped[5] ^= 1;
    struct Case {
        const char* name;
        std::optional<std::string> file;  // nullopt: no such file
        std::optional<std::string> sig;
        bool verifies;
    } cases[] = {
        {"signed by the key", data, good, true},
        {"empty file, signed", "", signer.Sign(""), true},
        {"another key", data, other.Sign(data), false},
        {"a changed byte", flipped, good, false},
        {"signature cut short", data, good.substr(0, 63), false},
        {"signature with a byte more", data, good + "x", false},
        {"signature twice", data, good + good, false},
        {"empty signature", data, "", false},
        {"no signature", data, std::nullopt, false},
        {"no file", std::nullopt, good, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are removed first, so a case that writes neither cannot see the previous
        // case's files.
        std::filesystem::remove(dir.File("f"));
        std::filesystem::remove(dir.File("f.sig"));
        if (c.file) dir.Write("f", *c.file);
        if (c.sig) dir.Write("f.sig", *c.sig);
        EXPECT_EQ(VerifyUpdateSignature(signer.PublicKey(), dir.File("f"), dir.File("f.sig")),
                  c.verifies);
    }
}

// A key is 32 bytes given as exactly 64 hex digits in either case. 62 zeros plus 'aF' give a last
// byte of 0xaf and a first byte of 0. 62 or 66 digits, or a non-hex digit, give no key.
TEST(UpdateSignature, KeyFromHex) {
    auto key = UpdateKeyFromHex(std::string(62, '0') + "aF");
    ASSERT_TRUE(key);
    EXPECT_EQ((*key)[31], 0xaf);
    EXPECT_EQ((*key)[0], 0);
    EXPECT_FALSE(UpdateKeyFromHex(std::string(62, '0')));
    EXPECT_FALSE(UpdateKeyFromHex(std::string(66, '0')));
    EXPECT_FALSE(UpdateKeyFromHex(std::string(62, '0') + "0g"));
}

// Records every step. Downloads write what the server serves (real files: the signature
// check reads them); running a file only records it and answers with versionOutput.
class FakeSteps : public UpdateSteps {
  public:
    explicit FakeSteps(const test::TempDir& dir) : dir_(dir) {}

    // A URL missing from served fails with -1 and creates no file. A served URL has its text
    // written to path as is.
    int Download(const std::string& url, const std::string& path) override {
        log.push_back("download " + url + " -> " + Name(path));
        auto it = served.find(url);
        if (it == served.end()) return -1;
        std::ofstream(path, std::ios::binary) << it->second;
        return 0;
    }
    void RemoveFile(const std::string& path) override {
        log.push_back("remove " + Name(path));
        std::filesystem::remove(path);
    }
    void SetCaption(std::string_view c) override { log.push_back("caption " + std::string(c)); }
    void ShowNotice(std::string_view t) override { log.push_back("notice " + std::string(t)); }
    void SleepMs(int ms) override { log.push_back("sleep " + std::to_string(ms)); }
    // Gives the same answer for any path; cases set versionOutput to nullopt or to an older
    // version to make the new build fail its check.
    std::optional<std::string> RunForVersion(const std::string& path) override {
        log.push_back("run " + Name(path) + " --version");
        return versionOutput;
    }
    bool StartUpdater(const std::string& path) override {
        log.push_back("start " + Name(path));
        return startWorks;
    }

    // The names left in the temporary directory, which the sequence tests compare with filesLeft.
    std::vector<std::string> Files() const { return dir_.Entries(); }

    std::vector<std::string> log;
    std::map<std::string, std::string> served;
    std::optional<std::string> versionOutput = "velkor 1.6.0.0\n";
    bool startWorks = true;

  private:
    // Log lines carry only the file name, so the expected logs do not depend on where the
    // temporary directory is.
    std::string Name(const std::string& path) const {
        return std::filesystem::path(path).filename().string();
    }
    // Held by reference, so the TempDir must outlive this object. Fixture ensures this by
    // declaring dir before steps.
    const test::TempDir& dir_;
};

const std::string kClientUrl = "http://h:1/vexor/software/velkor";
const std::string kNewBuild = "#!/bin/sh\necho velkor 1.6.0.0\n";

struct Fixture {
    // steps is built from dir in the initializer list. This works because dir is declared earlier
    // and is therefore already constructed.
    explicit Fixture(std::string reply) : steps(dir) {
        // The reply is captured by value and returned for every request.
        transport.answer = [reply](const SentRequest&) { return reply; };
        config = UpdateConfig{"1.5.0.1", "h:1", dir.File("velkor.CRS"), dir.File("velkor-updater"),
                              signer.PublicKey()};
        // By default both the build and its .sig are served; a case removes or replaces one of
        // them to make a step fail.
        steps.served[kClientUrl] = kNewBuild;
        steps.served[kClientUrl + ".sig"] = signer.Sign(kNewBuild);
    }
    test::TempDir dir;
    test::UpdateSigner signer;
    UpdateConfig config;
    ScriptedTransport transport;
    FakeSteps steps;
};

const char kOffer[] = "v#1.6.0.0#http://h:1/vexor/software/velkor#";
const std::string kFetchClient = "download " + kClientUrl + " -> velkor.CRS";
const std::string kFetchSig = "download " + kClientUrl + ".sig -> velkor.CRS.sig";
const std::string kUpdating = "caption 正在升级,请稍候...";
const std::string kBadSig = "notice " + std::string(update_text::kBadSignature);
const std::string kNoStart = "notice " + std::string(update_text::kDoesNotStart);

// Every case expects the same single GET, then the logged steps in order. The signature file is
// removed even on success, and every failure leaves no files behind.
TEST(UpdateAuto, Sequences) {
    using Files = std::vector<std::string>;
    using Log = std::vector<std::string>;
    // stranger makes well-formed signatures with a different key.
    test::UpdateSigner stranger;
    struct Case {
        const char* name;
        std::string reply;
        std::function<void(Fixture&)> arrange;
        UpdateResult result;
        Log log;
        Files filesLeft;
    } cases[] = {
        {"signed and starting: handed to the updater",
         kOffer,
         {},
         UpdateResult::UpdaterStarted,
         {kUpdating, kFetchClient, kFetchSig, "remove velkor.CRS.sig", "run velkor.CRS --version",
          "caption 升级成功,正在加载!", "start velkor-updater"},
         {"velkor.CRS"}},
        {"same minor", "v#1.5.3.0#http://h:1/x#", {}, UpdateResult::NoUpdate, {}, {}},
        {"server error", "Error", {}, UpdateResult::NoUpdate, {}, {}},
        {"no separator", "1.6.0.0", {}, UpdateResult::NoUpdate, {}, {}},
        {"client download fails",
         kOffer,
         [](Fixture& f) { f.steps.served.clear(); },
         UpdateResult::Failed,
         {kUpdating, kFetchClient},
         {}},
        {"unsigned",
         kOffer,
         [](Fixture& f) { f.steps.served.erase(kClientUrl + ".sig"); },
         UpdateResult::Failed,
         {kUpdating, kFetchClient, kFetchSig, "remove velkor.CRS.sig", "remove velkor.CRS",
          kBadSig},
         {}},
        {"signed with another key",
         kOffer,
         [&stranger](Fixture& f) {
             // The build is still served unchanged, but its .sig now comes from the stranger's
             // key.
             f.steps.served[kClientUrl + ".sig"] = stranger.Sign(kNewBuild);
         },
         UpdateResult::Failed,
         {kUpdating, kFetchClient, kFetchSig, "remove velkor.CRS.sig", "remove velkor.CRS",
          kBadSig},
         {}},
        {"changed after signing",
         kOffer,
         [](Fixture& f) { f.steps.served[kClientUrl] = kNewBuild + "rm -rf ~\n"; },
         UpdateResult::Failed,
         {kUpdating, kFetchClient, kFetchSig, "remove velkor.CRS.sig", "remove velkor.CRS",
          kBadSig},
         {}},
        {"signed but does not start",
         kOffer,
         [](Fixture& f) { f.steps.versionOutput = std::nullopt; },
         UpdateResult::Failed,
         {kUpdating, kFetchClient, kFetchSig, "remove velkor.CRS.sig", "run velkor.CRS --version",
          "remove velkor.CRS", kNoStart},
         {}},
        {"signed older release offered as new",
         kOffer,
         [](Fixture& f) { f.steps.versionOutput = "velkor 1.5.0.0\n"; },
         UpdateResult::Failed,
         {kUpdating, kFetchClient, kFetchSig, "remove velkor.CRS.sig", "run velkor.CRS --version",
          "remove velkor.CRS", kNoStart},
         {}},
        {"updater does not start",
         kOffer,
         [](Fixture& f) { f.steps.startWorks = false; },
         UpdateResult::Failed,
         {kUpdating, kFetchClient, kFetchSig, "remove velkor.CRS.sig", "run velkor.CRS --version",
          "caption 升级成功,正在加载!", "start velkor-updater", "remove velkor.CRS"},
         {}},
        {"not a web address",
         "v#2.0#file:///etc/passwd#",
         {},
         UpdateResult::Failed,
         {kUpdating},
         {}},
    };
    // A fresh Fixture per case keeps one case's arrangement and files from reaching the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.reply);
        if (c.arrange) c.arrange(f);
        EXPECT_EQ(CheckUpdateAuto(f.transport, f.steps, f.config), c.result);
        EXPECT_EQ(f.steps.log, c.log);
        EXPECT_EQ(f.steps.Files(), c.filesLeft);
        // Even cases that end before any download make exactly one request: the version check
        // itself.
        ASSERT_EQ(f.transport.sent.size(), 1u);
        EXPECT_EQ(f.transport.sent[0].verb, "GET");
        EXPECT_EQ(f.transport.sent[0].path, "/vexor/client/UpdateVersion.asp?action=Auto");
    }
}

// With false, nothing is sent. With true, the Hand check announces the offer, fetches, verifies
// and runs the build, and then sleeps 1000 ms. It ends with RestartNeeded instead of starting the
// updater.
TEST(UpdateManual, Sequences) {
    const std::string offer = "v#2.0#http://h:1/vexor/software/velkor#";
    {
        Fixture f(offer);
        EXPECT_EQ(CheckUpdateManual(f.transport, f.steps, f.config, false), UpdateResult::NoUpdate);
        EXPECT_TRUE(f.transport.sent.empty());
    }
    {
        Fixture f(offer);
        EXPECT_EQ(CheckUpdateManual(f.transport, f.steps, f.config, true),
                  UpdateResult::RestartNeeded);
        EXPECT_EQ(f.transport.sent.at(0).path, "/vexor/client/UpdateVersion.asp?action=Hand");
        EXPECT_EQ(f.steps.log, (std::vector<std::string>{
                                   "notice 程序检测到新版本,点击＂确定＂进行升级", kFetchClient,
                                   kFetchSig, "remove velkor.CRS.sig", "run velkor.CRS --version",
                                   "notice 升级成功,需要重新加载!", "sleep 1000"}));
        EXPECT_EQ(f.steps.Files(), std::vector<std::string>{"velkor.CRS"});
    }
    {
        Fixture f("v#1.5.9.9#http://h:1/x#");
        EXPECT_EQ(CheckUpdateManual(f.transport, f.steps, f.config, true), UpdateResult::NoUpdate);
        EXPECT_EQ(f.steps.log,
                  std::vector<std::string>{"notice 您所使用的已经是最新版本，不需要更新！"});
    }
    {
        // A server error shows no notice, even on the manual path.
        Fixture f("Error");
        EXPECT_EQ(CheckUpdateManual(f.transport, f.steps, f.config, true), UpdateResult::NoUpdate);
        EXPECT_TRUE(f.steps.log.empty());
    }
    {
        Fixture f(offer);
        f.steps.served.erase(kClientUrl + ".sig");
        EXPECT_EQ(CheckUpdateManual(f.transport, f.steps, f.config, true), UpdateResult::Failed);
        // An unsigned build leaves no files and ends on the bad-signature notice.
        EXPECT_TRUE(f.steps.Files().empty());
        EXPECT_EQ(f.steps.log.back(), kBadSig);
    }
}

// Only major and minor are compared, and the minor counts only when a dot follows it. So '1.10'
// has minor 0 and is not newer than 1.5, while '1.10.0' has minor 10 and is newer.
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
