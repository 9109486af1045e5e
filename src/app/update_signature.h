#pragma once
// Checking a downloaded update: an Ed25519 signature over the file's bytes, made with the
// release key and served in a file of its own (the 64 raw bytes that
// `openssl pkeyutl -sign -rawin` writes).

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velkor {

using UpdateKey = std::array<unsigned char, 32>;

// 64 hex digits; nullopt for anything else.
std::optional<UpdateKey> UpdateKeyFromHex(std::string_view hex);

// The key this build accepts updates from (chosen when the client is built).
UpdateKey BuiltInUpdateKey();

// True only when sigFile holds exactly one valid signature of file's bytes by key. A missing
// or unreadable file, a signature of another length, another key or changed bytes: false.
bool VerifyUpdateSignature(const UpdateKey& key, const std::string& file,
                           const std::string& sigFile);

}  // namespace velkor
