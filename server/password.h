#pragma once
// Member passwords are kept as salted SHA-256 digests, never in clear. The board treats
// passwords without regard to letter case (its forms say so), so the digest is taken of the
// lower-cased text.

#include <string>
#include <string_view>

namespace velkor::server {

struct PasswordDigest {
    std::string salt;  // hex
    std::string hash;  // hex
};

// Hex SHA-256 of the bytes.
std::string Sha256Hex(std::string_view bytes);

// A new random salt and the digest of the password with it.
PasswordDigest HashPassword(std::string_view password);

// Deterministic salt for seeded data (so a demo database is the same on every run).
PasswordDigest HashPasswordWithSalt(std::string_view password, std::string_view salt);

bool PasswordMatches(std::string_view password, const PasswordDigest& stored);

}  // namespace velkor::server
