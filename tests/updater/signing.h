#pragma once
// Signs test files in the signing tool's format with a key made for the test.
#include <base/base64.h>
#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace updater_test {

inline std::string b64(std::string_view s) {
  return base::base64_encode(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

struct TestKey {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> sk{};

  static TestKey make(std::uint8_t id_byte = 0x11) {
    if (sodium_init() < 0) std::abort();
    TestKey k;
    crypto_sign_keypair(k.pk.data(), k.sk.data());
    for (std::size_t i = 0; i < k.id.size(); ++i) k.id[i] = static_cast<std::uint8_t>(id_byte + i);
    return k;
  }

  // The key file and the configuration's form of it (base64 of the file).
  std::string key_file() const {
    std::string raw = "Ed";
    raw.append(reinterpret_cast<const char*>(id.data()), id.size());
    raw.append(reinterpret_cast<const char*>(pk.data()), pk.size());
    return "untrusted comment: minisign public key test\n" + b64(raw) + "\n";
  }
  std::string config() const { return b64(key_file()); }
};

struct SignOptions {
  bool prehashed = true;
  std::string trusted_comment = "tavelin 1.2.0 tavelin";  // what a release of 1.2.0 is signed with
  const std::array<std::uint8_t, 8>* key_id = nullptr;    // the id written into the signature
  std::string comment_in_file;  // when set, written as the trusted comment (signed was the other)
};

// The signature file's text for `data`.
inline std::string sign_file(const TestKey& key, std::string_view data, const SignOptions& o = {}) {
  std::array<std::uint8_t, 64> sig{};
  if (o.prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> h{};
    crypto_generichash(h.data(), h.size(), reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), nullptr, 0);
    crypto_sign_detached(sig.data(), nullptr, h.data(), h.size(), key.sk.data());
  } else {
    crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                         key.sk.data());
  }
  std::string global_msg(reinterpret_cast<const char*>(sig.data()), sig.size());
  global_msg += o.trusted_comment;
  std::array<std::uint8_t, 64> global{};
  crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const std::uint8_t*>(global_msg.data()),
                       global_msg.size(), key.sk.data());
  std::string line = o.prehashed ? "ED" : "Ed";
  const auto& id = o.key_id ? *o.key_id : key.id;
  line.append(reinterpret_cast<const char*>(id.data()), id.size());
  line.append(reinterpret_cast<const char*>(sig.data()), sig.size());
  const std::string comment = o.comment_in_file.empty() ? o.trusted_comment : o.comment_in_file;
  return "untrusted comment: signature from test key\n" + b64(line) + "\ntrusted comment: " + comment + "\n" +
         b64(std::string(reinterpret_cast<const char*>(global.data()), global.size())) + "\n";
}

}  // namespace updater_test
