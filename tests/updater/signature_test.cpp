// Update signatures: files signed here with a key made for the test, then verified as the
// updater does, whole and streamed.
#include "signing.h"

#include <updater/signature.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace updater;
using updater_test::SignOptions;
using updater_test::TestKey;

namespace fs = std::filesystem;

// Holds one case's file and removes it when the scope ends, even when a failed ASSERT leaves the
// test early. A copy would remove the same path twice.
struct TempFile {
  fs::path path;
  explicit TempFile(std::string_view contents) {
    std::string pattern = (fs::temp_directory_path() / "tavelin-sig-XXXXXX").string();
    // mkstemp creates the file and writes its unique name over the X's in pattern itself, so path
    // can only be taken from pattern afterwards.
    const int fd = ::mkstemp(pattern.data());
    ::close(fd);
    path = pattern;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes it
    // before verify_file opens the path.
    std::ofstream(path, std::ios::binary) << contents;
  }
  ~TempFile() { fs::remove(path); }
};

// Gives the same 200,000 bytes on each call, starting 7, 138, 18 (2 * 131 + 7 = 269, less 251).
// The pattern repeats after 251 bytes.
std::string program_bytes() {
  std::string s;
  for (int i = 0; i < 200000; ++i) s.push_back(static_cast<char>((i * 131 + 7) % 251));
  return s;
}

TEST(UpdateSignature, FilesSignedWithTheConfiguredKeyVerifyAndEveryFaultIsRefused) {
  const TestKey key = TestKey::make(0x11);
  // make() generates a new key pair on each call, so the keys differ although both ids run from
  // 0x11 to 0x18.
  const TestKey other = TestKey::make(0x11);  // another key that claims the same id
  const std::array<std::uint8_t, 8> wrong_id{9, 9, 9, 9, 9, 9, 9, 9};
  const std::string data = program_bytes();
  std::string tampered = data;
  tampered[123456] ^= 0x01;

  struct Case {
    const char* name;
    std::string file;       // what is verified
    std::string signature;  // as the manifest carries it (base64) or as the file's text
    std::string error;      // "" when it must verify
  };
  SignOptions legacy;
  legacy.prehashed = false;
  SignOptions bad_id;
  bad_id.key_id = &wrong_id;
  SignOptions edited_comment;
  // sign_file still signs the default comment and writes this one in its place, so only the
  // signature over the comment breaks, not the one over the file.
  edited_comment.comment_in_file = "timestamp:1700000000\tfile:tavelin\tnote:trust me";
  // The expected errors pin the order of the checks. With the other key of the same id both
  // signatures are wrong, yet the comment is reported, so it is checked before the file's bytes.
  const std::vector<Case> cases = {
      {"prehashed, as base64", data, updater_test::b64(updater_test::sign_file(key, data)), ""},
      {"prehashed, the file's text", data, updater_test::sign_file(key, data), ""},
      {"over the file itself", data, updater_test::b64(updater_test::sign_file(key, data, legacy)), ""},
      {"an empty file", "", updater_test::b64(updater_test::sign_file(key, "")), ""},
      {"one byte changed", tampered, updater_test::b64(updater_test::sign_file(key, data)),
       "the update's signature does not match the downloaded file"},
      {"one byte changed, unhashed", tampered, updater_test::b64(updater_test::sign_file(key, data, legacy)),
       "the update's signature does not match the downloaded file"},
      {"another key id", data, updater_test::b64(updater_test::sign_file(key, data, bad_id)),
       "the update was signed with key 0909090909090909, not with this program's update key " + key_id_text(key.id)},
      {"trusted comment edited", data, updater_test::b64(updater_test::sign_file(key, data, edited_comment)),
       "the update signature's trusted comment does not verify"},
      {"another key with the same id", data, updater_test::b64(updater_test::sign_file(other, data)),
       "the update signature's trusted comment does not verify"},
  };
  auto pk = parse_public_key(key.config());
  ASSERT_TRUE(pk) << pk.message();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sig = parse_signature(c.signature);
    ASSERT_TRUE(sig) << sig.message();
    TempFile file(c.file);
    auto verdict = verify_file(*pk, *sig, file.path);
    EXPECT_EQ(verdict ? "" : verdict.message(), c.error);
  }
}

TEST(UpdateSignature, MissingOrMalformedSignaturesAreNotSignatures) {
  const TestKey key = TestKey::make();
  const std::string good = updater_test::sign_file(key, "data");
  // The text ends in a newline, so the search starts just before it and finds the end of the third
  // line. The cut drops the signature over the comment.
  std::string three_lines = good.substr(0, good.rfind('\n', good.size() - 2) + 1);
  std::string unknown_algorithm = good;
  {
    // "ED" -> "EX" in the decoded signature line.
    auto lines_start = good.find('\n') + 1;
    auto line = good.substr(lines_start, good.find('\n', lines_start) - lines_start);
    // The edit is made on the decoded bytes because base64 characters straddle byte borders. The
    // length stays 74 (2 algorithm, 8 id, 64 signature), so only the algorithm is wrong.
    auto raw = base::base64_decode(line);
    ASSERT_TRUE(raw);
    (*raw)[1] = 'X';
    unknown_algorithm.replace(lines_start, line.size(), base::base64_encode(*raw));
  }
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "the update signature is empty"},
      {"   \n", "the update signature is empty"},
      {"not base64 at all!", "the update signature is neither base64 text nor the signing tool's file"},
      {updater_test::b64("hello"), "the update signature does not begin with an untrusted comment"},
      {three_lines, "the update signature must be four lines"},
      {unknown_algorithm, "the update signature uses an unknown algorithm"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    auto sig = parse_signature(text);
    ASSERT_FALSE(sig);
    EXPECT_EQ(sig.message(), error);
  }
  EXPECT_FALSE(parse_public_key(""));
  // AAAA decodes to three bytes. The expected 42 are 2 for the algorithm, 8 for the id and 32 for
  // the key, as key_file() joins them.
  EXPECT_EQ(parse_public_key(updater_test::b64("untrusted comment: x\nAAAA\n")).message(),
            "the update public key holds 3 bytes instead of 42");
}

TEST(UpdateSignature, AStreamedFileGetsTheSameVerdictAsTheWholeOne) {
  const TestKey key = TestKey::make();
  const std::string data = program_bytes();
  auto pk = parse_public_key(key.config());
  ASSERT_TRUE(pk);
  for (bool prehashed : {true, false}) {
    SignOptions o;
    o.prehashed = prehashed;
    auto sig = parse_signature(updater_test::sign_file(key, data, o));
    ASSERT_TRUE(sig);
    Verifier v(*pk, *sig);
    // The data goes in as 25 pieces of 7919 bytes and a last one of 2025, since substr stops at
    // the end.
    for (std::size_t at = 0; at < data.size(); at += 7919) v.update(std::string_view(data).substr(at, 7919));
    auto verdict = v.finish();
    EXPECT_TRUE(verdict) << verdict.message();
    EXPECT_FALSE(v.finish());  // a verdict is given once
  }
}

}  // namespace
