/*
 * Checks the base64 encoder, its appending form and the strict decoder against fixed pairs, then
 * against each other on generated bytes, and last on texts the decoder must refuse. The fixed
 * pairs matter because a round trip alone would pass if both directions shared the same mistake.
 */
#include <base/base64.h>

#include <gtest/gtest.h>

#include <random>

namespace {

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, KnownVectors) {
  // The rows starting with byte FF use the symbols + and /, which plain letters do not reach.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xff\xfe\xfd", "//79"},
      // Long enough for the six-bytes-at-a-time path, with each tail length after it.
      {"foobarfoobar", "Zm9vYmFyZm9vYmFy"},
      {"foobarfoobarf", "Zm9vYmFyZm9vYmFyZg=="},
      {"foobarfoobarfo", "Zm9vYmFyZm9vYmFyZm8="},
      {"\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8\xf7", "//79/Pv6+fj3"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(base::base64_encode(bytes_of(plain)), encoded);
    // Appended after text that is already there, which stays as it was.
    std::string out = "{\"data\":\"";
    base::base64_append(out, bytes_of(plain));
    EXPECT_EQ(out, std::string("{\"data\":\"") + encoded);
    auto decoded = base::base64_decode(encoded);
    ASSERT_TRUE(decoded) << encoded;
    EXPECT_EQ(*decoded, bytes_of(plain));
  }
}

TEST(Base64, RoundTripsEveryLength) {
  // A fixed seed gives the same bytes on each run, so a failing length can be reproduced.
  std::mt19937 rng(7);
  for (std::size_t n = 0; n < 70; ++n) {
    std::vector<std::uint8_t> data(n);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    auto back = base::base64_decode(base::base64_encode(data));
    ASSERT_TRUE(back) << n;
    EXPECT_EQ(*back, data) << n;
  }
}

// Nothing is skipped or repaired: missing or surplus padding, data after padding, white space and
// the URL-safe symbols - and _ each make the whole text invalid.
TEST(Base64, RejectsInvalidInput) {
  for (const char* text : {"Zg", "Zg=", "Zm9", "Z===", "====", "Zg==Zg==", "Zm=v", "Zm9v\n", " Zm9v", "Zm-v", "Zm_v",
                           "Zm9v=", "Zm9v====", "Zg=A"}) {
    EXPECT_FALSE(base::base64_decode(text)) << '"' << text << '"';
  }
}

}  // namespace
