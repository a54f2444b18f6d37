// The header checks, the reason phrases and the failure descriptions.
#include <net/request.h>

#include <gtest/gtest.h>

namespace {

TEST(HeaderCheck, RefusesControlBytesButTab) {
  EXPECT_TRUE(net::valid_header_value(""));
  EXPECT_TRUE(net::valid_header_value("Bearer abc.def"));
  EXPECT_TRUE(net::valid_header_value("a\tb"));
  EXPECT_TRUE(net::valid_header_value("caf\xC3\xA9"));  // bytes above 0x7f are opaque, not control
  // Every byte from 0x00 to 0x1f is tried, tab excepted. `std::string(1, c)` lets even the zero
  // byte into the value, where a plain literal would end, and placing it between 'a' and 'b'
  // catches a check that looks only at the ends.
  for (int c = 0; c < 0x20; ++c) {
    if (c == '\t') continue;
    EXPECT_FALSE(net::valid_header_value("a" + std::string(1, static_cast<char>(c)) + "b")) << c;
  }
  EXPECT_FALSE(net::valid_header_value("a\x7f"));

  EXPECT_TRUE(net::valid_header_name("machine_id"));
  EXPECT_TRUE(net::valid_header_name("X-Custom.Name~1"));
  // Names are held to a stricter rule than values: the empty string and a space are fine in a
  // value but refused here, as are the colon, line breaks, parentheses and quotes.
  for (std::string bad : {"", "a b", "a:b", "a\r\nb", "(x)", "a\"b"}) EXPECT_FALSE(net::valid_header_name(bad)) << bad;
}

TEST(ReasonPhrase, StandardPhrasesAndNoneForOthers) {
  struct Case {
    int code;
    std::string phrase;
  };
  // 599 and 299 fall in ordinary status classes but have no phrase of their own, so the answer is
  // empty rather than a phrase borrowed from the class.
  const std::vector<Case> cases = {{200, "OK"},
                                   {204, "No Content"},
                                   {301, "Moved Permanently"},
                                   {401, "Unauthorized"},
                                   {404, "Not Found"},
                                   {429, "Too Many Requests"},
                                   {500, "Internal Server Error"},
                                   {503, "Service Unavailable"},
                                   {599, ""},
                                   {299, ""},
                                   {0, ""}};
  for (const auto& c : cases) EXPECT_EQ(net::reason_phrase(c.code), c.phrase) << c.code;
}

TEST(FailureText, NamesTheKindAndTheUrlWhereKnown) {
  using net::FailureKind;
  struct Case {
    FailureKind kind;
    std::string url, text;
  };
  const std::vector<Case> cases = {
      {FailureKind::builder, "", "builder error"},
      {FailureKind::builder, "file:///x", "builder error for url (file:///x)"},
      {FailureKind::send, "http://h/", "error sending request for url (http://h/)"},
      {FailureKind::redirect, "http://h/r", "error following redirect for url (http://h/r)"},
      {FailureKind::body, "http://h/", "error decoding response body"},
      {FailureKind::cancelled, "http://h/", "request cancelled"},
  };
  for (const auto& c : cases) {
    // The third field, the cause, must not leak into the description. Body and cancelled failures
    // leave out the URL even though one is given, while a builder failure names it only when it is
    // not empty.
    EXPECT_EQ((net::Failure{c.kind, c.url, "libcurl's own words"}.description()), c.text);
  }
}

}  // namespace
