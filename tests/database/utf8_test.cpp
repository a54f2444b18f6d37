#include <tavelin/database/utf8.h>

#include <gtest/gtest.h>

namespace tavelin {
namespace {

TEST(Utf8, ReplacesEachMaximalInvalidSubpart) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::string r = "\xEF\xBF\xBD";
  const std::vector<Case> cases = {
      {"plain ascii that is longer than eight bytes", "plain ascii that is longer than eight bytes"},
      {"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"},
      {"\xEF\xBB\xBFwith bom", "\xEF\xBB\xBFwith bom"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\x80\x80", r + r},                  // lone continuation bytes, one each
      {"\xE2\x82", r},                      // truncated at the end: one replacement
      {"\xE2\x82x", r + "x"},               // truncated before ASCII
      {"\xF0\x9F\x98", r},                  // truncated four-byte sequence
      {"\xC0\xAF", r + r},                  // overlong lead is never valid
      {"\xED\xA0\x80", r + r + r},          // surrogate: second byte outside ED's range
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"12345678\xE9"
       "9abcdef",
       "12345678" + r + "9abcdef"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.out) << testing::PrintToString(c.in);
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << testing::PrintToString(c.in);
  }
}

}  // namespace
}  // namespace tavelin
