// The remembered password: the keyring when one runs, the settings file otherwise, and a
// password an older client left in the file moving to the keyring at the next login. The
// last test talks to a real Secret Service; CTest runs it once more with a keyring of its
// own (support/with_keyring.sh), where it must not be skipped.
#include "app/remembered_password.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>

#include "model/settings_store.h"
#include "platform/password_keyring.h"
#include "support/temp_dir.h"

namespace velkor {
namespace {

class MemoryKeyring : public PasswordKeyring {
  public:
    explicit MemoryKeyring(bool runs) : runs_(runs) {}
    bool Runs() override { return runs_; }
    bool Store(std::string_view account, std::string_view password) override {
        if (refuse) return false;
        kept_[std::string(account)] = std::string(password);
        return true;
    }
    std::optional<std::string> Lookup(std::string_view account) override {
        auto it = kept_.find(std::string(account));
        if (it == kept_.end()) return std::nullopt;
        return it->second;
    }
    bool refuse = false;

  private:
    bool runs_;
    std::map<std::string, std::string> kept_;
};

TEST(RememberedPassword, InTheKeyringWhenOneRunsInTheFileOtherwise) {
    test::TempDir dir;
    SettingsStore settings(dir.File("Cfg.dat"));
    auto inFile = [&] { return settings.Read(settings::kUserInfo, settings::kPassword, "-"); };

    MemoryKeyring none(false);
    RememberPassword(settings, none, "demo", "demo123");
    EXPECT_EQ(inFile(), "demo123");
    EXPECT_EQ(RememberedPassword(settings, none, "demo"), "demo123");

    // A keyring appears: the file's password still reads, and the next login moves it.
    MemoryKeyring keyring(true);
    EXPECT_EQ(RememberedPassword(settings, keyring, "demo"), "demo123");
    RememberPassword(settings, keyring, "demo", "demo123");
    EXPECT_EQ(inFile(), "");
    EXPECT_EQ(keyring.Lookup("demo"), "demo123");
    EXPECT_EQ(RememberedPassword(settings, keyring, "demo"), "demo123");
    EXPECT_EQ(RememberedPassword(settings, keyring, "guest2"), "");
    EXPECT_EQ(RememberedPassword(settings, keyring, ""), "");

    // A keyring that will not keep it: the file does, as before.
    keyring.refuse = true;
    RememberPassword(settings, keyring, "demo", "new456");
    EXPECT_EQ(inFile(), "new456");
    EXPECT_EQ(RememberedPassword(settings, keyring, "demo"), "new456");
}

TEST(RememberedPassword, NoSessionBusMeansNoKeyring) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string kept = bus ? bus : "";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_FALSE(SecretServiceKeyring().Runs());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "", 1);
    EXPECT_FALSE(SecretServiceKeyring().Runs());
    if (bus) ::setenv("DBUS_SESSION_BUS_ADDRESS", kept.c_str(), 1);
}

TEST(RememberedPassword, TheDesktopKeyringKeepsItPerAccount) {
    SecretServiceKeyring keyring;
    if (!keyring.Runs()) {
        if (std::getenv("VELKOR_REQUIRE_KEYRING") != nullptr) FAIL() << "no keyring came up";
        GTEST_SKIP() << "no Secret Service on the session bus";
    }
    const std::string account = "velkor-test-" + std::to_string(std::random_device{}());
    EXPECT_EQ(keyring.Lookup(account), std::nullopt);
    ASSERT_TRUE(keyring.Store(account, "密码 with spaces"));
    EXPECT_EQ(keyring.Lookup(account), "密码 with spaces");
    ASSERT_TRUE(keyring.Store(account, "second"));
    EXPECT_EQ(keyring.Lookup(account), "second");
    EXPECT_EQ(keyring.Lookup(account + "-other"), std::nullopt);
}

}  // namespace
}  // namespace velkor
