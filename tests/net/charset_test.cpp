// Response text: charset labels, lossy UTF-8 and characters split between pieces.
#include <net/charset.h>

#include <gtest/gtest.h>

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(Charset, ReadsTheCharsetParameter) {
  struct Case {
    std::string content_type;
    std::optional<std::string> charset;
  };
  const std::vector<Case> cases = {
      {"text/plain; charset=ISO-8859-1", "iso-8859-1"},
      {"text/plain;charset=\"utf-8\"", "utf-8"},
      {"application/json; foo=bar; CHARSET = windows-1252 ", "windows-1252"},
      {"text/plain", std::nullopt},
      {"text/plain; charset=", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(net::content_type_charset(c.content_type), c.charset) << c.content_type;
}

TEST(Charset, DecodesByTheDeclaredCharsetAndFallsBackToUtf8) {
  const std::string latin1 = "caf\xE9";
  EXPECT_EQ(net::decode_text(latin1, "text/plain; charset=iso-8859-1"), "caf\xC3\xA9");
  EXPECT_EQ(net::decode_text("\x80", "text/plain; charset=windows-1252"), "\xE2\x82\xAC");  // the euro sign
  // No charset, UTF-8 or a label nobody knows: UTF-8, with the bad byte replaced.
  EXPECT_EQ(net::decode_text(latin1, std::nullopt), "caf" + kFffd);
  EXPECT_EQ(net::decode_text(latin1, "text/plain; charset=utf-8"), "caf" + kFffd);
  EXPECT_EQ(net::decode_text(latin1, "text/plain; charset=x-no-such-charset"), "caf" + kFffd);
  // Bytes that do not exist in the declared charset are replaced, the rest kept.
  EXPECT_EQ(net::decode_text("a\xFF"
                             "b",
                             "text/plain; charset=us-ascii"),
            "a" + kFffd + "b");
}

TEST(Charset, ReplacesEachIllFormedSubpartOnce) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xC3", kFffd},      // truncated at the end
      {"\xE2\x82", kFffd},  // a truncated three-byte sequence is one replacement
      {"\xE2\x82"
       "a",
       kFffd + "a"},
      {"\x80\x80", kFffd + kFffd},                          // lone continuation bytes
      {"\xC0\xAF", kFffd + kFffd},                          // overlong
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},              // a surrogate
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(net::utf8_lossy(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(Charset, AStreamDecoderJoinsACharacterSplitBetweenPieces) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
  // Every way of cutting the text in two gives the text back.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    net::Utf8StreamDecoder d;
    std::string out;
    d.feed(text.substr(0, cut), out);
    d.feed(text.substr(cut), out);
    d.finish(out);
    EXPECT_EQ(out, text) << "cut at " << cut;
  }
  // One byte at a time.
  net::Utf8StreamDecoder d;
  std::string out;
  for (char c : text) d.feed(std::string(1, c), out);
  EXPECT_EQ(out, text);
  // A character the stream never completes is replaced at the end, and bad bytes at once.
  net::Utf8StreamDecoder e;
  std::string partial;
  e.feed("x\xF0\x9F", partial);
  EXPECT_EQ(partial, "x");
  e.feed("\x98", partial);
  EXPECT_EQ(partial, "x");
  e.finish(partial);
  EXPECT_EQ(partial, "x" + kFffd);
  std::string bad;
  net::Utf8StreamDecoder f;
  f.feed("\xC3(", bad);
  EXPECT_EQ(bad, kFffd + "(");
}

}  // namespace
