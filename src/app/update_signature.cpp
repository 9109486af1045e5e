/*
 * Checks a downloaded update with OpenSSL's Ed25519. The signature and the file are each read
 * whole into memory, and a one-shot EVP verify checks the signature against the file's bytes.
 * BuiltInUpdateKey decodes the build's hex key once and keeps it.
 */
#include "app/update_signature.h"

#include <openssl/evp.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace velkor {
namespace {

// Ed25519 signatures are always 64 bytes; any other length is refused before OpenSSL is called.
constexpr size_t kSignatureBytes = 64;

// Binary mode keeps the bytes exactly as signed; an open or read failure gives nullopt, and an
// empty file gives an empty string.
std::optional<std::string> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return data;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<UpdateKey> UpdateKeyFromHex(std::string_view hex) {
    UpdateKey key{};
    // Exactly two digits per byte, high digit first: "a1" gives 10*16+1 = 161; either letter case
    // is accepted.
    if (hex.size() != key.size() * 2) return std::nullopt;
    for (size_t i = 0; i < key.size(); ++i) {
        int high = HexDigit(hex[2 * i]), low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        key[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return key;
}

UpdateKey BuiltInUpdateKey() {
    // The build checks the key's form, so this cannot fail.
    static const UpdateKey key = UpdateKeyFromHex(VELKOR_UPDATE_PUBLIC_KEY_HEX).value();
    return key;
}

bool VerifyUpdateSignature(const UpdateKey& key, const std::string& file,
                           const std::string& sigFile) {
    std::optional<std::string> signature = ReadWhole(sigFile);
    if (!signature || signature->size() != kSignatureBytes) return false;
    std::optional<std::string> data = ReadWhole(file);
    if (!data) return false;

    // The deleters free the key and the context on every return path below.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!pkey || !ctx) return false;
    // Ed25519 signs the message itself: no separate digest.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature->data()),
                            signature->size(), reinterpret_cast<const unsigned char*>(data->data()),
                            data->size()) == 1;
}

}  // namespace velkor
