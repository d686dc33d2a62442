// RSA key pairs made at test time, written as PEM text the way users hand them over.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace osa_test {

struct TestKeyPair {
  std::string private_pkcs8;      // "-----BEGIN PRIVATE KEY-----"
  std::string private_pkcs1;      // "-----BEGIN RSA PRIVATE KEY-----"
  std::string private_encrypted;  // "-----BEGIN ENCRYPTED PRIVATE KEY-----", passphrase below
  std::string passphrase = "open sesame";
  std::string public_pem;  // "-----BEGIN PUBLIC KEY-----"
};

inline TestKeyPair make_test_key_pair() {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
  if (!key) throw std::runtime_error("cannot generate an RSA key");
  TestKeyPair pair;
  const auto write = [&](auto&& writer) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (writer(bio.get()) != 1) throw std::runtime_error("cannot write a PEM key");
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(length));
  };
  pair.private_pkcs8 = write([&](BIO* bio) {
    return PEM_write_bio_PKCS8PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  pair.private_pkcs1 = write([&](BIO* bio) {
    return PEM_write_bio_PrivateKey_traditional(bio, key.get(), nullptr, nullptr, 0, nullptr,
                                                nullptr);
  });
  pair.private_encrypted = write([&](BIO* bio) {
    return PEM_write_bio_PKCS8PrivateKey(bio, key.get(), EVP_aes_256_cbc(), nullptr, 0, nullptr,
                                         pair.passphrase.data());
  });
  pair.public_pem = write([&](BIO* bio) { return PEM_write_bio_PUBKEY(bio, key.get()); });
  return pair;
}

}  // namespace osa_test
