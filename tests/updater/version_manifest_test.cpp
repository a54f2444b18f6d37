// Versions and the update manifest: what counts as newer, what a manifest must carry, and the
// version a release's signature names.
#include <updater/manifest.h>
#include <updater/signature.h>
#include <updater/version.h>

#include <gtest/gtest.h>

namespace {

using namespace updater;

// Parses a version the test expects to be valid. A bad text is reported and replaced by a default
// Version, so the test goes on instead of reading an empty result.
Version v(std::string_view text) {
  auto parsed = parse_version(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(Version{});
}

// The list covers the rules a plain text comparison would get wrong: numbers compare as numbers
// (beta.2 before beta.11, 1.2.0 before 1.10.0), a number ranks below a word (alpha.1 before
// alpha.beta), and a pre-release ranks below its release.
TEST(UpdateVersion, OrderFollowsSemanticVersioning) {
  // Each is lower than the next.
  const std::vector<std::string_view> ascending = {
      "0.9.99",     "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
      "1.0.0-rc.1", "1.0.0",       "1.1.12",        "1.1.13",           "1.2.0",      "1.10.0",       "2.0.0",
  };
  // Neighbours are compared both ways round, so a comparison that is right in one direction only
  // still fails. Fourteen versions give thirteen pairs.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    SCOPED_TRACE(std::string(ascending[i]) + " < " + std::string(ascending[i + 1]));
    EXPECT_TRUE(compare(v(ascending[i]), v(ascending[i + 1])) < 0);
    EXPECT_TRUE(compare(v(ascending[i + 1]), v(ascending[i])) > 0);
  }
  // Build metadata has no part in the order, and a leading v is accepted when parsing.
  // check_signed_version is stricter about the v, because it compares texts.
  EXPECT_TRUE(compare(v("1.1.12+build.7"), v("1.1.12")) == 0);
  EXPECT_TRUE(compare(v("v1.1.12"), v("1.1.12")) == 0);
  // A version needs exactly three numbers, without leading zeros, spaces or empty pre-release
  // parts. The zero rule also covers numeric pre-release parts, hence 1.2.3-01.
  for (std::string_view bad :
       {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-a..b", "1.2.3-01", "-1.2.3", "1.2.3 "}) {
    EXPECT_FALSE(parse_version(bad)) << bad;
  }
}

// The version the tests treat as installed. It is dereferenced unchecked while the program's
// globals are set up, so the text must stay a valid version.
const Version kRunning = *parse_version("1.1.12");

// Builds a manifest by joining text, with no escaping: version must not contain quotes or
// backslashes, and platforms must be a complete JSON value of its own.
std::string manifest(std::string_view version, std::string_view platforms) {
  return R"({"version":")" + std::string(version) + R"(","notes":"Fixes **this**","pub_date":"2025-02-01T10:00:00Z",)" +
         R"("platforms":)" + std::string(platforms) + "}";
}
const std::string kLinux = R"({"linux-x86_64":{"url":"https://dl.example/tavelin","signature":"c2ln"}})";

// find_update answers on two levels. The outer result says whether the manifest could be used, the
// inner optional whether it holds an update, so each is asserted before the fields are read.
TEST(UpdateManifest, OnlyANewerVersionIsAnUpdate) {
  auto newer = find_update(manifest("1.2.0", kLinux), kRunning);
  ASSERT_TRUE(newer) << newer.message();
  ASSERT_TRUE(*newer);
  EXPECT_EQ((*newer)->version, "1.2.0");
  EXPECT_EQ((*newer)->notes, "Fixes **this**");
  EXPECT_EQ((*newer)->pub_date, "2025-02-01T10:00:00Z");
  EXPECT_EQ((*newer)->url, "https://dl.example/tavelin");
  EXPECT_EQ((*newer)->signature, "c2ln");

  // False means a successful answer with no update in it, not an error. 1.1.12-rc.1 ranks below
  // the running 1.1.12, while 1.2.0-beta.1 ranks above it because the three numbers decide first,
  // so a pre-release can be offered.
  const std::vector<std::pair<std::string_view, bool>> offered = {
      {"1.1.12", false},      {"1.1.12+rebuild", false}, {"1.1.11", false},
      {"1.1.12-rc.1", false}, {"1.1.13", true},          {"1.2.0-beta.1", true},
  };
  for (const auto& [version, update] : offered) {
    auto found = find_update(manifest(version, kLinux), kRunning);
    ASSERT_TRUE(found) << found.message();
    EXPECT_EQ(found->has_value(), update) << version;
  }
  // An older release need not offer this platform at all.
  auto older = find_update(manifest("1.0.0", R"({"darwin-aarch64":{"url":"x","signature":"y"}})"), kRunning);
  // The version is therefore compared before the platform is looked up. The same platforms under
  // version 1.2.0 are an error in the next test.
  ASSERT_TRUE(older) << older.message();
  EXPECT_FALSE(*older);
  // A manifest for one platform may put its download at the top.
  auto flat = find_update(R"({"version":"2.0.0","url":"https://dl.example/t","signature":"c2ln"})", kRunning);
  ASSERT_TRUE(flat && *flat) << (flat ? "" : flat.message());
  EXPECT_FALSE((*flat)->notes);
}

TEST(UpdateManifest, ANewerReleaseWithoutAUsableDownloadIsAnError) {
  // An empty signature counts as a missing one. The scheme is matched without regard to case and
  // named in lower case, so FTP is reported as ftp, while the url is quoted as written. A manifest
  // with its download at the top goes through the same url check, and its error still names
  // linux-x86_64.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not json", "the update manifest is not a JSON object"},
      {"[1,2]", "the update manifest is not a JSON object"},
      {R"({"platforms":{}})", "the update manifest has no version"},
      {manifest("one", kLinux), "the update manifest's version \"one\" is not a version"},
      {manifest("1.2.0", R"({"darwin-aarch64":{"url":"x","signature":"y"}})"),
       "the update manifest has no download for linux-x86_64"},
      {manifest("1.2.0", R"({"linux-x86_64":{"signature":"y"}})"),
       "the update manifest's entry for linux-x86_64 has no url"},
      {manifest("1.2.0", R"({"linux-x86_64":{"url":"https://x/y"}})"),
       "the update manifest's entry for linux-x86_64 has no signature"},
      {manifest("1.2.0", R"({"linux-x86_64":{"url":"https://x/y","signature":""}})"),
       "the update manifest's entry for linux-x86_64 has no signature"},
      {R"({"version":"1.2.0","notes":5,"url":"u","signature":"s"})", "the update manifest's \"notes\" is not a text"},
      // Downloads come over HTTP(S) only, from an address that stands on its own.
      {manifest("1.2.0", R"({"linux-x86_64":{"url":"file:///usr/bin/tavelin","signature":"c2ln"}})"),
       "the update manifest's url \"file:///usr/bin/tavelin\" for linux-x86_64 is a file: address; updates are "
       "downloaded over http or https only"},
      {manifest("1.2.0", R"({"linux-x86_64":{"url":"FTP://dl.example/tavelin","signature":"c2ln"}})"),
       "the update manifest's url \"FTP://dl.example/tavelin\" for linux-x86_64 is a ftp: address; updates are "
       "downloaded over http or https only"},
      {manifest("1.2.0", R"({"linux-x86_64":{"url":"/downloads/tavelin","signature":"c2ln"}})"),
       "the update manifest's url \"/downloads/tavelin\" for linux-x86_64 is not an absolute http or https address"},
      {manifest("1.2.0", R"({"linux-x86_64":{"url":"//dl.example/tavelin","signature":"c2ln"}})"),
       "the update manifest's url \"//dl.example/tavelin\" for linux-x86_64 is not an absolute http or https address"},
      {R"({"version":"1.2.0","url":"tavelin-1.2.0","signature":"c2ln"})",
       "the update manifest's url \"tavelin-1.2.0\" for linux-x86_64 is not an absolute http or https address"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    auto found = find_update(text, kRunning);
    // This looks at the outer result, so a quiet "no update" would fail here too.
    ASSERT_FALSE(found);
    EXPECT_EQ(found.message(), error);
  }
}

TEST(UpdateVersion, TheSignatureMustNameTheOfferedVersionWhichMustBeNewer) {
  const std::string no_version = "the update's signature names no version: its trusted comment is \"";
  struct Case {
    std::string comment;
    std::string offered;
    std::string error;  // "" when accepted
  };
  // The errors show the order of the checks: the signed text must equal the offered text, then it
  // must parse, then it must be newer than the running version. That is why v1.2.0 is refused
  // against 1.2.0, and why "one" offered as "one" gets as far as the parser. The file name may be
  // absent, but two spaces in a row leave the version empty.
  const std::vector<Case> cases = {
      {"tavelin 1.2.0 tavelin-1.2.0", "1.2.0", ""},
      {"tavelin 1.2.0", "1.2.0", ""},
      {"tavelin 1.2.0-beta.1 tavelin", "1.2.0-beta.1", ""},
      // A genuine older release offered as a newer one.
      {"tavelin 1.0.0 tavelin", "1.2.0", "the update was signed as version 1.0.0, not as the offered 1.2.0"},
      {"tavelin 1.2.0-rc.1 tavelin", "1.2.0", "the update was signed as version 1.2.0-rc.1, not as the offered 1.2.0"},
      {"tavelin v1.2.0 tavelin", "1.2.0", "the update was signed as version v1.2.0, not as the offered 1.2.0"},
      // Signed as what it is, but not newer than the running 1.1.12.
      {"tavelin 1.1.12 tavelin", "1.1.12", "the update was signed as version 1.1.12, which is not newer than this one"},
      {"tavelin 1.0.0 tavelin", "1.0.0", "the update was signed as version 1.0.0, which is not newer than this one"},
      {"tavelin one tavelin", "one", "the update was signed as \"one\", which is not a version"},
      // The signing tool's default comment, and others that name nothing.
      {"timestamp:1700000000\tfile:tavelin", "1.2.0",
       no_version + "timestamp:1700000000\tfile:tavelin\", not \"tavelin <version> <file name>\""},
      {"tavelin", "1.2.0", no_version + "tavelin\", not \"tavelin <version> <file name>\""},
      {"tavelin  1.2.0", "1.2.0", no_version + "tavelin  1.2.0\", not \"tavelin <version> <file name>\""},
      {"tavelinx 1.2.0 f", "1.2.0", no_version + "tavelinx 1.2.0 f\", not \"tavelin <version> <file name>\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    // Only the comment is filled in, as the check needs no key or signature bytes. The comment's
    // own signature is tested with verify_file.
    Signature sig;
    sig.trusted_comment = c.comment;
    auto checked = check_signed_version(sig, c.offered, kRunning);
    EXPECT_EQ(checked ? std::string() : checked.message(), c.error);
  }
}

}  // namespace
