#pragma once
// The remembered password: in the desktop keyring when one runs (the settings file then keeps
// an empty value), else in the settings file as before. A password an older client left in
// the file is still read from there, and moves to the keyring at the next login.

#include <string>
#include <string_view>

namespace velkor {

class PasswordKeyring;
class SettingsStore;

void RememberPassword(SettingsStore& settings, PasswordKeyring& keyring, std::string_view account,
                      std::string_view password);
std::string RememberedPassword(SettingsStore& settings, PasswordKeyring& keyring,
                               std::string_view account);

}  // namespace velkor
