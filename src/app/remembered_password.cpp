/*
 * Stores the remembered password in the keyring when possible, and reads it back with the settings
 * file taking precedence.
 */
#include "app/remembered_password.h"

#include "model/settings_store.h"
#include "platform/password_keyring.h"

namespace velkor {

void RememberPassword(SettingsStore& settings, PasswordKeyring& keyring, std::string_view account,
                      std::string_view password) {
    const bool kept = keyring.Runs() && keyring.Store(account, password);
    // When the keyring keeps the password, the file gets an empty value, which also wipes a
    // password an older client left there.
    settings.Write(settings::kUserInfo, settings::kPassword, kept ? std::string_view() : password);
}

std::string RememberedPassword(SettingsStore& settings, PasswordKeyring& keyring,
                               std::string_view account) {
    std::string inFile = settings.Read(settings::kUserInfo, settings::kPassword, "");
    // A non-empty file value wins. The keyring is asked only for a named account while a keyring
    // runs.
    if (!inFile.empty() || account.empty() || !keyring.Runs()) return inFile;
    return keyring.Lookup(account).value_or("");
}

}  // namespace velkor
