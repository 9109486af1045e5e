/*
 * Holds one OpenSSL private key in a unique_ptr whose deleter is EVP_PKEY_free. The key comes from
 * fresh Ed25519 generation, a PEM file, or the build's key path. PublicKey copies the raw public
 * half into the fixed-size UpdateKey. Sign makes a one-shot signature of a byte string, and
 * SignFile writes that signature beside the file as file + ".sig".
 */
#include "support/update_signer.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace velkor::test {

// Takes ownership of key; the deleter frees it with the signer.
UpdateSigner::UpdateSigner(EVP_PKEY* key) : key_(key, &EVP_PKEY_free) {}

UpdateSigner::UpdateSigner() : key_(nullptr, &EVP_PKEY_free) {
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (ctx == nullptr || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &key) != 1)
        throw std::runtime_error("Ed25519 key generation failed");
    EVP_PKEY_CTX_free(ctx);
    key_.reset(key);
}

UpdateSigner::~UpdateSigner() = default;
UpdateSigner::UpdateSigner(UpdateSigner&&) noexcept = default;

std::optional<UpdateSigner> UpdateSigner::FromPemFile(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return std::nullopt;
    EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (key == nullptr) return std::nullopt;
    return UpdateSigner(key);
}

std::optional<UpdateSigner> UpdateSigner::BuildKey() {
    const std::string path = VELKOR_UPDATE_SIGNING_KEY;
    // VELKOR_UPDATE_SIGNING_KEY is fixed at build time; an empty path means no generated key to
    // load.
    if (path.empty()) return std::nullopt;
    return FromPemFile(path);
}

UpdateKey UpdateSigner::PublicKey() const {
    UpdateKey key{};
    size_t length = key.size();
    // length goes in as the buffer size and comes back as the bytes written, and it must exactly
    // fill UpdateKey.
    if (EVP_PKEY_get_raw_public_key(key_.get(), key.data(), &length) != 1 || length != key.size())
        throw std::runtime_error("not an Ed25519 key");
    return key;
}

std::string UpdateSigner::Sign(const std::string& data) const {
    std::string signature(64, '\0');
    size_t length = signature.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx != nullptr &&
              EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_.get()) == 1 &&
              EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                             reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    EVP_MD_CTX_free(ctx);
    // Any result that is not 64 bytes throws.
    if (!ok || length != 64) throw std::runtime_error("signing failed");
    return signature;
}

void UpdateSigner::SignFile(const std::string& file) const {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened is signed as empty data.
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(file + ".sig", std::ios::binary) << Sign(data);
}

}  // namespace velkor::test
