/*
 * Turns member passwords into stored digests and checks login attempts against them. New digests
 * come from OpenSSL's scrypt over the lower-cased password with a fresh 16-byte random salt,
 * written as a tagged string that carries its own cost. The older form is a SHA-256 of the salt, a
 * colon and the lower-cased password, computed by the in-file Compress and Sha256Hex.
 * PasswordMatches chooses its check by whether the stored hash parses as the tagged scrypt form,
 * and NeedsRehash reports rows that a caller should replace by calling HashPassword again.
 */
#include "password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace velkor::server {
namespace {

// Per-round constants that Compress adds in order, one for each of its 64 rounds.
constexpr std::array<uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Right rotation; every caller passes n between 2 and 25, so neither shift reaches 32 bits, which
// would be undefined.
uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Folds one 64-byte block into the eight-word state h: the block's 16 big-endian words are
// expanded to 64 schedule words, 64 rounds run on copies of the state, and the results are added
// back into h, all arithmetic wrapping mod 2^32.
void Compress(std::array<uint32_t, 8>& h, const unsigned char* block) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 |
               uint32_t(block[4 * i + 2]) << 8 | uint32_t(block[4 * i + 3]);
    }
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // k serves as the eighth working word here; it is unrelated to kRound.
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t t1 =
            k + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        k = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
}

// Two lowercase digits per byte, high nibble first, so n bytes give 2n characters; byte 0xa5
// becomes "a5".
std::string Hex(const unsigned char* bytes, size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Legacy digest over the salt's text, a colon and the lower-cased password: salt "ab" with
// password "Pw" hashes "ab:pw".
std::string Digest(std::string_view password, std::string_view salt) {
    return Sha256Hex(std::string(salt) + ":" + LowerAscii(password));
}

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
    std::array<uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    // Padding: one 0x80 byte, zeros until the length is 8 short of a multiple of 64, then the bit
    // count big-endian. A 55-byte input fills exactly one 64-byte block, while 56 bytes spill into
    // a second, giving 128.
    std::string data(bytes);
    uint64_t bits = static_cast<uint64_t>(bytes.size()) * 8;
    data += static_cast<char>(0x80);
    while (data.size() % 64 != 56) data += '\0';
    for (int i = 7; i >= 0; --i) data += static_cast<char>((bits >> (8 * i)) & 0xff);
    for (size_t off = 0; off < data.size(); off += 64) {
        Compress(h, reinterpret_cast<const unsigned char*>(data.data() + off));
    }
    // The state words are written big-endian into 32 bytes, giving 64 hex characters.
    unsigned char out[32];
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = static_cast<unsigned char>(h[i] >> (24 - 8 * j));
    }
    return Hex(out, sizeof out);
}

namespace {

std::string RandomSaltHex() {
    unsigned char salt[16];
    // A failed random source throws rather than falling back, so no digest is made with a
    // predictable salt.
    if (RAND_bytes(salt, sizeof salt) != 1) throw std::runtime_error("no random bytes for a salt");
    // 16 random bytes become a 32-character hex salt; scrypt later receives that hex text, not the
    // raw bytes.
    return Hex(salt, sizeof salt);
}

std::optional<std::string> ScryptHex(std::string_view password, std::string_view salt, uint64_t n,
                                     uint64_t r, uint64_t p) {
    // Only ASCII letters are lowered, the same folding the legacy Digest applies.
    std::string text = LowerAscii(password);
    unsigned char key[32];
    // Room for the work area of the largest cost this file ever wrote.
    constexpr uint64_t kMaxMem = 64ull << 20;
    // EVP_PBE_scrypt fails when the parameters need more than kMaxMem or are otherwise rejected;
    // the nullopt that follows counts as no match in PasswordMatches and as an error in
    // HashPassword.
    if (EVP_PBE_scrypt(text.data(), text.size(),
                       reinterpret_cast<const unsigned char*>(salt.data()), salt.size(), n, r, p,
                       kMaxMem, key, sizeof key) != 1) {
        return std::nullopt;
    }
    return Hex(key, sizeof key);
}

// "scrypt$N$r$p$<hex>" into its parts; false for any other form.
bool ParseScrypt(std::string_view stored, uint64_t& n, uint64_t& r, uint64_t& p,
                 std::string_view& hex) {
    constexpr std::string_view kTag = "scrypt$";
    // Each of N, r and p must be 1 to 9 decimal digits followed by '$', which keeps every value
    // below 10^9 so the accumulation cannot overflow; "scrypt$16384$8$1$ab12" gives 16384, 8, 1
    // and hex "ab12".
    if (stored.substr(0, kTag.size()) != kTag) return false;
    stored.remove_prefix(kTag.size());
    uint64_t* numbers[] = {&n, &r, &p};
    for (uint64_t* out : numbers) {
        size_t end = stored.find('$');
        if (end == std::string_view::npos || end == 0 || end > 9) return false;
        uint64_t value = 0;
        for (char c : stored.substr(0, end)) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        *out = value;
        stored.remove_prefix(end + 1);
    }
    hex = stored;
    // An empty tail after the third '$' is rejected, so "scrypt$1$1$1$" is not taken as scrypt and
    // falls to the legacy compare.
    return !hex.empty();
}

bool SameText(std::string_view a, std::string_view b) {
    // Lengths are compared first because CRYPTO_memcmp needs equal sizes; the contents are then
    // compared in time that does not depend on where they differ.
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

PasswordDigest HashPassword(std::string_view password) {
    std::string salt = RandomSaltHex();
    // Writing N, r and p into the string lets PasswordMatches verify each row with the cost it was
    // made with, whatever the current constants are.
    auto hex = ScryptHex(password, salt, kScryptN, kScryptR, kScryptP);
    if (!hex) throw std::runtime_error("scrypt failed");
    return {salt, "scrypt$" + std::to_string(kScryptN) + "$" + std::to_string(kScryptR) + "$" +
                      std::to_string(kScryptP) + "$" + *hex};
}

PasswordDigest LegacyDigest(std::string_view password, std::string_view salt) {
    return {std::string(salt), Digest(password, salt)};
}

bool PasswordMatches(std::string_view password, const PasswordDigest& stored) {
    uint64_t n = 0, r = 0, p = 0;
    std::string_view hex;
    // A hash that does not parse as tagged scrypt is taken as the legacy SHA-256 hex.
    if (ParseScrypt(stored.hash, n, r, p, hex)) {
        auto candidate = ScryptHex(password, stored.salt, n, r, p);
        return candidate && SameText(*candidate, hex);
    }
    return SameText(Digest(password, stored.salt), stored.hash);
}

bool NeedsRehash(const PasswordDigest& stored) {
    uint64_t n = 0, r = 0, p = 0;
    std::string_view hex;
    // Any of N, r or p below the current constant counts as stale; a higher cost is kept as is.
    return !ParseScrypt(stored.hash, n, r, p, hex) || n < kScryptN || r < kScryptR || p < kScryptP;
}

}  // namespace velkor::server
