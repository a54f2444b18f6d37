#pragma once
// Update signatures in the signing tool's format, checked with libsodium.
//
// Public-key file (two lines): "untrusted comment: ..." and the base64 of "Ed", an 8-byte key
// id and the 32-byte Ed25519 key. The program's configuration holds the base64 of that whole file.
//
// Signature file (four lines): "untrusted comment: ...", the base64 of the algorithm ("Ed": the
// Ed25519 signature is over the file itself; "ED": over the file's BLAKE2b-512 hash), the key id
// and the 64-byte signature; "trusted comment: <text>"; the base64 of the global signature, an
// Ed25519 signature over the file's signature followed by <text>, so the trusted comment cannot
// be changed either. A manifest carries the base64 of that whole file.
//
// An update is accepted only when the key ids agree, both signatures verify and the trusted
// comment names the version the update is offered as (see check_signed_version).
#include <base/result.h>
#include <updater/version.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = true;  // "ED"
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The key as the configuration holds it (base64 of the key file), or the key file's text.
base::Result<PublicKey> parse_public_key(std::string_view text);
// The signature as a manifest holds it (base64 of the signature file), or the file's text.
base::Result<Signature> parse_signature(std::string_view text);

// How a key id is shown: 16 hexadecimal digits, as the signing tool prints it.
std::string key_id_text(const KeyId& id);

// What can be checked before the file is there: the key id and the trusted comment.
base::Result<void> check_envelope(const PublicKey& key, const Signature& sig);

// Checks a file as it streams past: feed every byte with update(), then finish().
class Verifier {
 public:
  Verifier(PublicKey key, Signature sig);
  ~Verifier();
  Verifier(const Verifier&) = delete;
  Verifier& operator=(const Verifier&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  void update(std::string_view bytes);
  // The whole verdict: envelope and the file's own signature. Once only.
  base::Result<void> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A release is signed with the trusted comment "tavelin <version> <file name>": the version is
// then covered by the global signature, so a genuine file of an older release cannot be offered
// as a newer one. The release names what it was signed as, and the comment must name exactly
// the version the manifest offers, which must be newer than the running one.
inline constexpr std::string_view kReleaseName = "tavelin";
base::Result<std::string> signed_version(std::string_view trusted_comment);
base::Result<void> check_signed_version(const Signature& sig, std::string_view offered, const Version& running);

base::Result<void> verify_bytes(const PublicKey& key, const Signature& sig, std::span<const std::uint8_t> bytes);
base::Result<void> verify_file(const PublicKey& key, const Signature& sig, const std::filesystem::path& path);

}  // namespace updater
