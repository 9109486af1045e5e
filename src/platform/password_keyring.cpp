/*
 * Remembers passwords in the Secret Service through libsecret. Runs checks first that a session
 * bus address is set, so GLib never starts a bus, and then asks the bus daemon whether the Secret
 * Service name has an owner. Store and Lookup use one schema keyed by the account string. Every
 * GError is cleared and the call reports only success or absence.
 */
#include "platform/password_keyring.h"

#include <libsecret/secret.h>

#include <cstdlib>

namespace velkor {
namespace {

// Built once on first use. Store and Lookup must share this schema and its "account" attribute, or
// stored passwords cannot be found.
const SecretSchema* Schema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.velkor.RememberedPassword";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// A session bus the session names: GLib would otherwise try to launch one.
bool SessionBusKnown() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address != nullptr && *address != '\0';
}

}  // namespace

bool SecretServiceKeyring::Runs() {
    if (!SessionBusKnown()) return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        g_clear_error(&error);
        return false;
    }
    // The call times out after 2000 ms; an error or missing reply leaves owned FALSE.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    gboolean owned = FALSE;
    if (reply != nullptr) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    g_object_unref(bus);
    return owned == TRUE;
}

bool SecretServiceKeyring::Store(std::string_view account, std::string_view password) {
    const std::string name(account), secret(password);
    GError* error = nullptr;
    const gboolean ok =
        secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, "Velkor", secret.c_str(),
                                   nullptr, &error, "account", name.c_str(), nullptr);
    g_clear_error(&error);
    return ok == TRUE;
}

std::optional<std::string> SecretServiceKeyring::Lookup(std::string_view account) {
    const std::string name(account);
    GError* error = nullptr;
    gchar* secret =
        secret_password_lookup_sync(Schema(), nullptr, &error, "account", name.c_str(), nullptr);
    g_clear_error(&error);
    // No match and a failed lookup both give nothing. A found secret is copied and then freed with
    // libsecret's own function.
    if (secret == nullptr) return std::nullopt;
    std::string out(secret);
    secret_password_free(secret);
    return out;
}

}  // namespace velkor
