#pragma once
// Signs update files the way a release is signed (Ed25519 over the file's bytes, 64 raw
// bytes), with a fresh key or with the key pair the build generated for this client.

#include <memory>
#include <optional>
#include <string>

#include "app/update_signature.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace velkor::test {

class UpdateSigner {
  public:
    // A fresh random key pair.
    UpdateSigner();
    ~UpdateSigner();
    UpdateSigner(UpdateSigner&&) noexcept;
    // The private key in a PEM file; nullopt when it cannot be read.
    static std::optional<UpdateSigner> FromPemFile(const std::string& path);
    // The key pair the build generated, whose public half this client has built in; nullopt
    // for a build with a release key.
    static std::optional<UpdateSigner> BuildKey();

    UpdateKey PublicKey() const;
    std::string Sign(const std::string& data) const;
    // Writes file + ".sig" for file's bytes.
    void SignFile(const std::string& file) const;

  private:
    explicit UpdateSigner(EVP_PKEY* key);
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key_;
};

}  // namespace velkor::test
