/*
 * Parses an Ed25519 public key and a four-line signature from text, and decides whether a
 * downloaded file and the version it was offered as belong to that key. Parsing turns the text
 * into fixed-size fields; Verifier then takes the file's bytes in pieces and gives its verdict in
 * finish(). Two signatures are checked there: first the global one, over the file signature and
 * the trusted comment, then the file signature itself. check_signed_version reads the trusted
 * comment without verifying it, so its answer counts only for a signature that has also passed
 * check_envelope.
 */
#include <updater/signature.h>

#include <base/base64.h>
#include <base/text.h>
#include <sodium.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace updater {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// sodium_init returns 1 when the library was already started, so only a negative result is a
// failure. The static runs it once and keeps the result for the life of the process.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The returned views point into the caller's text, which must outlive them. Blank lines inside are
// kept and count, those at the end are dropped: "a\r\n\nb\n\n" gives "a", "", "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    // Without this stop, npos + 1 wraps to 0, nothing is removed and the loop never ends.
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  while (!out.empty() && base::trim(out.back()).empty()) out.pop_back();
  return out;
}

// The file's text: given as it is, or as the base64 of it (how configuration and manifests carry it).
base::Result<std::string> file_text(std::string_view text, std::string_view what) {
  const std::string_view t = base::trim(text);
  if (t.empty()) return base::err("the ", what, " is empty");
  if (t.starts_with(kUntrusted)) return std::string(t);
  // Only line breaks are taken out, so wrapped base64 decodes; any other stray character is left
  // for the decoder to judge.
  std::string compact;
  for (char c : t)
    if (c != '\n' && c != '\r') compact.push_back(c);
  auto bytes = base::base64_decode(compact);
  if (!bytes) return base::err("the ", what, " is neither base64 text nor the signing tool's file");
  std::string decoded(bytes->begin(), bytes->end());
  if (!decoded.starts_with(kUntrusted)) return base::err("the ", what, " does not begin with an untrusted comment");
  return decoded;
}

// The exact size check is what keeps the callers' fixed-offset copies inside the buffer.
base::Result<std::vector<std::uint8_t>> decode_line(std::string_view line, std::size_t size, std::string_view what) {
  auto bytes = base::base64_decode(base::trim(line));
  if (!bytes) return base::err("the ", what, " is not base64 text");
  if (bytes->size() != size)
    return base::err("the ", what, " holds ", std::to_string(bytes->size()), " bytes instead of ",
                     std::to_string(size));
  return std::move(*bytes);
}

bool ed25519_ok(const std::uint8_t* sig, const std::uint8_t* msg, std::size_t len, const std::uint8_t* key) {
  return crypto_sign_verify_detached(sig, msg, len, key) == 0;
}

}  // namespace

// Walks from the last byte to the first, high half of each byte first: an id ending in the bytes
// 2A 1F is printed starting "1F2A".
std::string key_id_text(const KeyId& id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Stored little-endian; shown as the number it is.
  for (std::size_t i = id.size(); i-- > 0;) {
    out.push_back(kHex[id[i] >> 4]);
    out.push_back(kHex[id[i] & 15]);
  }
  return out;
}

base::Result<PublicKey> parse_public_key(std::string_view text) {
  BASE_TRY(const std::string file, file_text(text, "update public key"));
  const auto lines = lines_of(file);
  if (lines.size() != 2) return base::err("the update public key must be two lines, a comment and the key");
  // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key.
  BASE_TRY(const auto raw, decode_line(lines[1], 42, "update public key"));
  if (raw[0] != 'E' || raw[1] != 'd') return base::err("the update public key is not an Ed25519 key");
  PublicKey key;
  std::memcpy(key.key_id.data(), raw.data() + 2, 8);
  std::memcpy(key.key.data(), raw.data() + 10, 32);
  return key;
}

base::Result<Signature> parse_signature(std::string_view text) {
  BASE_TRY(const std::string file, file_text(text, "update signature"));
  const auto lines = lines_of(file);
  if (lines.size() != 4) return base::err("the update signature must be four lines");
  // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
  BASE_TRY(const auto raw, decode_line(lines[1], 74, "update signature"));
  Signature sig;
  // "ED" marks a signature over the file's hash, "Ed" one over the file's own bytes; finish()
  // chooses its check by this flag.
  if (raw[0] == 'E' && raw[1] == 'D') sig.prehashed = true;
  else if (raw[0] == 'E' && raw[1] == 'd') sig.prehashed = false;
  else return base::err("the update signature uses an unknown algorithm");
  std::memcpy(sig.key_id.data(), raw.data() + 2, 8);
  std::memcpy(sig.signature.data(), raw.data() + 10, 64);
  if (!lines[2].starts_with(kTrusted)) return base::err("the update signature has no trusted comment");
  // Copied because the lines are views into a local string. The prefix is left out since the
  // signed message holds only the text after it.
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  BASE_TRY(const auto global, decode_line(lines[3], 64, "update signature's global signature"));
  std::memcpy(sig.global_signature.data(), global.data(), 64);
  return sig;
}

// Comparing the ids first gives a wrong key its own error message; the proof is the signature
// check below.
base::Result<void> check_envelope(const PublicKey& key, const Signature& sig) {
  if (!sodium_ready()) return base::err("the signature library could not start");
  if (key.key_id != sig.key_id)
    return base::err("the update was signed with key ", key_id_text(sig.key_id),
                     ", not with this program's update key ", key_id_text(key.key_id));
  // The order is fixed: the 64 signature bytes, then the comment, so a 20-byte comment makes an
  // 84-byte message. This ties the comment to this one file signature.
  std::vector<std::uint8_t> message(sig.signature.begin(), sig.signature.end());
  message.insert(message.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (!ed25519_ok(sig.global_signature.data(), message.data(), message.size(), key.key.data()))
    return base::err("the update signature's trusted comment does not verify");
  return {};
}

base::Result<std::string> signed_version(std::string_view comment) {
  const std::string lead = std::string(kReleaseName) + " ";
  std::string_view version;
  if (comment.starts_with(lead)) {
    version = comment.substr(lead.size());
    // With no further space find gives npos and the rest is taken. Two spaces after the name leave
    // the version empty, which is refused below.
    version = version.substr(0, version.find(' '));
  }
  if (version.empty())
    return base::err("the update's signature names no version: its trusted comment is \"", comment, "\", not \"",
                     kReleaseName, " <version> <file name>\"");
  return std::string(version);
}

base::Result<void> check_signed_version(const Signature& sig, std::string_view offered, const Version& running) {
  BASE_TRY(const std::string version, signed_version(sig.trusted_comment));
  // Compared as text, so "v1.2.3" does not match "1.2.3" although both parse to the same version.
  if (version != offered)
    return base::err("the update was signed as version ", version, ", not as the offered ", offered);
  const auto parsed = parse_version(version);
  if (!parsed) return base::err("the update was signed as \"", version, "\", which is not a version");
  // Equal counts as not newer, so a validly signed older or identical release cannot be installed
  // over this one.
  if (compare(*parsed, running) <= 0)
    return base::err("the update was signed as version ", version, ", which is not newer than this one");
  return {};
}

struct Verifier::State {
  PublicKey key;
  Signature sig;
  crypto_generichash_state hash{};
  std::vector<std::uint8_t> whole;  // the file itself, for a signature over it (not its hash)
  bool finished = false;
};

// A failed library start is not reported here; check_envelope asks again and returns the error
// from finish().
Verifier::Verifier(PublicKey key, Signature sig) : state_(std::make_unique<State>()) {
  state_->key = key;
  state_->sig = std::move(sig);
  (void)sodium_ready();
  crypto_generichash_init(&state_->hash, nullptr, 0, crypto_generichash_BYTES_MAX);
}

Verifier::~Verifier() = default;

void Verifier::update(std::span<const std::uint8_t> bytes) {
  if (state_->finished) return;
  // Hashing needs constant memory, while the other kind holds the whole file until finish().
  if (state_->sig.prehashed) crypto_generichash_update(&state_->hash, bytes.data(), bytes.size());
  else state_->whole.insert(state_->whole.end(), bytes.begin(), bytes.end());
}

void Verifier::update(std::string_view bytes) {
  update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

base::Result<void> Verifier::finish() {
  if (state_->finished) return base::err("the verification has already finished");
  // Set before the checks, so a failed attempt cannot be repeated or fed more bytes; the hash
  // state can be finalised only once.
  state_->finished = true;
  BASE_TRY_VOID(check_envelope(state_->key, state_->sig));
  bool ok;
  if (state_->sig.prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash_final(&state_->hash, digest.data(), digest.size());
    ok = ed25519_ok(state_->sig.signature.data(), digest.data(), digest.size(), state_->key.key.data());
  } else {
    ok = ed25519_ok(state_->sig.signature.data(), state_->whole.data(), state_->whole.size(), state_->key.key.data());
  }
  // Swapping with an empty vector gives the memory back, which clear() would not.
  std::vector<std::uint8_t>().swap(state_->whole);
  if (!ok) return base::err("the update's signature does not match the downloaded file");
  return {};
}

base::Result<void> verify_bytes(const PublicKey& key, const Signature& sig, std::span<const std::uint8_t> bytes) {
  Verifier v(key, sig);
  v.update(bytes);
  return v.finish();
}

base::Result<void> verify_file(const PublicKey& key, const Signature& sig, const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::err("cannot read ", path.string());
  Verifier v(key, sig);
  std::vector<char> buf(1 << 16);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    // The last read usually comes up short and fails the stream, yet its bytes count: 70000 bytes
    // arrive as 65536 and then 4464.
    const auto n = static_cast<std::size_t>(in.gcount());
    if (n > 0) v.update(std::string_view(buf.data(), n));
  }
  // Reaching the end also sets the fail bit, so only bad() tells a read error from a normal end.
  if (in.bad()) return base::err("cannot read ", path.string());
  return v.finish();
}

}  // namespace updater
