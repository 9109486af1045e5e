#pragma once
// The desktop keyring (the Secret Service on the session bus) as the place for the remembered
// password: when one runs, the password lies there and not in the settings file.

#include <optional>
#include <string>
#include <string_view>

namespace velkor {

class PasswordKeyring {
  public:
    virtual ~PasswordKeyring() = default;
    // Whether a keyring answers now. No session bus named in DBUS_SESSION_BUS_ADDRESS means no
    // keyring (none is started for it).
    virtual bool Runs() = 0;
    virtual bool Store(std::string_view account, std::string_view password) = 0;
    // Nothing when the keyring holds no password for the account (or cannot be asked).
    virtual std::optional<std::string> Lookup(std::string_view account) = 0;
};

// The Secret Service through libsecret. A locked keyring may ask the member to unlock it.
class SecretServiceKeyring : public PasswordKeyring {
  public:
    bool Runs() override;
    bool Store(std::string_view account, std::string_view password) override;
    std::optional<std::string> Lookup(std::string_view account) override;
};

}  // namespace velkor
