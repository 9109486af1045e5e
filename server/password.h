#pragma once
// Member passwords are kept as scrypt digests, never in clear. The board treats passwords
// without regard to letter case (its forms say so), so the digest is taken of the
// lower-cased text. Rows written before scrypt hold one salted SHA-256; they still verify and
// are replaced at the member's next login.

#include <cstdint>
#include <string>
#include <string_view>

namespace velkor::server {

// The cost of new digests: the interactive limits (16 MiB of memory, tens of milliseconds).
inline constexpr uint64_t kScryptN = 1 << 14;
inline constexpr uint64_t kScryptR = 8;
inline constexpr uint64_t kScryptP = 1;

struct PasswordDigest {
    std::string salt;  // hex
    std::string hash;  // "scrypt$N$r$p$<hex>", or the hex SHA-256 of the old form
};

// Hex SHA-256 of the bytes.
std::string Sha256Hex(std::string_view bytes);

// A new random salt and the scrypt digest of the password with it.
PasswordDigest HashPassword(std::string_view password);

// The old single SHA-256 form. The demo seed writes its published passwords this way (55
// scrypt digests would slow every seeded start); each is upgraded at its first login.
PasswordDigest LegacyDigest(std::string_view password, std::string_view salt);

bool PasswordMatches(std::string_view password, const PasswordDigest& stored);

// True for a digest of the old form or of a lower cost than new ones get.
bool NeedsRehash(const PasswordDigest& stored);

}  // namespace velkor::server
