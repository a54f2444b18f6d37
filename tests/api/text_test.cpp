// The texts the service client builds: audio decoding errors, transcription answers, the error
// table's choice and the failure forms.
#include <api/error_mapping.h>
#include <api/transcription.h>

#include "service.h"

#include <gtest/gtest.h>

namespace {

// The text is trimmed first, then cut after its first comma, and offsets count from what remains.
// So in "data:audio/wav;base64, UklGRg==" the space after the comma is no longer at an end when
// trimming happens, and is reported as symbol 32 at offset 0.
TEST(AudioBase64, DecodesAfterTheFirstCommaAndNamesTheFirstFault) {
  struct Case {
    std::string text;
    std::string result;  // the bytes, or the error text
    bool ok;
  };
  const std::string prefix = "Failed to decode audio data: ";
  // A last symbol is invalid when it carries bits that no byte uses. In UklGRg== the final g is
  // 32, binary 100000, whose low four bits are zero; h is 33 and leaves a 1 there. With a single =
  // the low two bits must be zero, which B, value 1, breaks. Five symbols are a length fault
  // because a lone symbol after a full group holds only six bits.
  const std::vector<Case> cases = {
      {"UklGRg==", "RIFF", true},
      {"  \n UklGRg==\t\r\n", "RIFF", true},
      {"data:audio/wav;base64,UklGRg==", "RIFF", true},
      {"anything,at,all,UklGRg==", "", false},  // only the first comma counts: the rest is not base64
      {"", "", true},
      {" \u3000 ", "", true},
      {"data:audio/wav;base64, UklGRg==", prefix + "Invalid symbol 32, offset 0.", false},
      {"UklG\nRg==", prefix + "Invalid symbol 10, offset 4.", false},
      {"Ukl-Rg==", prefix + "Invalid symbol 45, offset 3.", false},
      {"UklGR_==", prefix + "Invalid symbol 95, offset 5.", false},
      {"U===", prefix + "Invalid symbol 61, offset 1.", false},
      {"UklG=Rg=", prefix + "Invalid symbol 61, offset 4.", false},
      {"UklGRg=A", prefix + "Invalid symbol 65, offset 7.", false},
      {"UklGRg", prefix + "Invalid padding", false},
      {"UklGRgA", prefix + "Invalid padding", false},
      {"UklGRg=", prefix + "Invalid padding", false},
      {"UklGRg===", prefix + "Invalid padding", false},
      {"UklGR", prefix + "Invalid input length: 5", false},
      {"UklGRh==", prefix + "Invalid last symbol 104, offset 5.", false},
      {"UklGRgB=", prefix + "Invalid last symbol 66, offset 6.", false},
  };
  for (const auto& c : cases) {
    auto r = api::decode_audio_base64(c.text);
    // The flag decides, not the text, because an empty input decodes successfully to an empty
    // result.
    if (c.ok) {
      ASSERT_TRUE(r) << testing::PrintToString(c.text) << ": " << r.message();
      EXPECT_EQ(*r, c.result) << testing::PrintToString(c.text);
    } else if (!c.result.empty()) {
      ASSERT_FALSE(r) << testing::PrintToString(c.text);
      EXPECT_EQ(r.message(), c.result) << testing::PrintToString(c.text);
    } else {
      // Rows that fail with no expected text check the refusal alone and leave the wording open.
      EXPECT_FALSE(r) << testing::PrintToString(c.text);
    }
  }
}

// The keys are tried in the order text, transcription, result, and the first one holding a string
// wins, even an empty string. A "text" of 5 is passed over, and with no other key to use the whole
// value is written back compactly with sorted keys. A body that is not JSON comes back byte for
// byte, white space included.
TEST(TranscriptionAnswer, TakesTheFirstTextMemberOrWritesTheJsonBack) {
  struct Case {
    std::string body, text;
  };
  const std::vector<Case> cases = {
      {R"({"text":"hello","transcription":"no"})", "hello"},
      {R"({"transcription":"second","result":"no"})", "second"},
      {R"({"result":"third"})", "third"},
      {R"({"text":""})", ""},
      {R"({"text":5,"b":[1,{"z":1,"a":2}],"a":null})", R"({"a":null,"b":[1,{"a":2,"z":1}],"text":5})"},
      {R"({"text":"x","text":"last"})", "last"},
      {R"( "a string" )", R"("a string")"},
      {"null", "null"},
      {"[1, 2]", "[1,2]"},
      {"  plain words\n", "  plain words\n"},
      {"{\"text\":\"unterminated", "{\"text\":\"unterminated"},
  };
  for (const auto& c : cases) EXPECT_EQ(api::transcription_text(c.body), c.text) << c.body;
}

// The outer search runs over the candidates and the inner one over the table. With "rate limited"
// before "429 Too Many Requests", the first candidate already matches the "rate" entry, so B wins
// although the 429 entry stands earlier in the table.
TEST(ErrorTable, ChoosesByCandidateThenTableOrder) {
  using Table = std::vector<api::ApiConfigError>;
  struct Case {
    Table table;
    std::vector<std::string> candidates;
    std::string result;
  };
  // Matching is a case-sensitive search for the entry's text inside the candidate. When nothing
  // matches, the first entry whose text is blank serves as the default, and U+3000 counts as
  // blank. The built-in fallback is for an empty table: a single entry that does not match is
  // still used, and an entry with an empty error yields that empty text.
  const std::vector<Case> cases = {
      {{}, {"anything"}, std::string(api::kChatFallbackError)},
      {{{"timeout", "A"}, {"", "B"}}, {"operation timeout"}, "A"},
      {{{"timeout", "A"}, {"", "B"}}, {"connection refused"}, "B"},
      {{{"x", "A"}}, {"y"}, "A"},
      {{{"Timeout", "A"}, {"", "B"}}, {"timeout"}, "B"},
      {{{"429", "A"}, {"rate", "B"}}, {"rate limited", "429 Too Many Requests"}, "B"},
      {{{"longer than it", "A"}, {"", "B"}}, {"short"}, "B"},
      {{{"exact", "A"}}, {"exact"}, "A"},
      {{{" ", "A"}, {"", "B"}}, {"has a space"}, "A"},
      {{{"x", "A"}, {" ", "B"}, {"", "C"}}, {"y"}, "B"},
      {{{"x", "A"}, {"\u3000", "B"}}, {"y"}, "B"},
      {{{"\u00e9", "A"}, {"", "B"}}, {"e\u0301"}, "B"},  // bytes, not normalised text
      {{{"a", ""}}, {"a"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(api::map_api_error_message(c.table, c.candidates), c.result);
  // Pins the length of the fallback text, so an edit to its wording that changes the length has to
  // be made here too.
  EXPECT_EQ(api::kChatFallbackError.size(), 83u);
}

// The two keys are passed in order of preference, so the same body gives E or M depending on the
// caller. A key counts only if it holds a string.
TEST(FailureTexts, StatusSendAndTrim) {
  using api::detail::status_failure_text;
  EXPECT_EQ(api::detail::status_text(404), "404 Not Found");
  // 599 has no registered reason phrase, so a fixed placeholder takes its place.
  EXPECT_EQ(api::detail::status_text(599), "599 <unknown status code>");
  struct Case {
    std::optional<std::string> body;
    std::string first, second, text;
  };
  // With no usable string the raw body is shown, quotes and all. An empty "error" is still a
  // string and leaves nothing after the colon. An empty body also leaves nothing, while nullopt,
  // no body at all, gives "Unknown server error".
  const std::vector<Case> cases = {
      {R"({"error":"E","message":"M"})", "error", "message", "Server error (404 Not Found): E"},
      {R"({"error":"E","message":"M"})", "message", "error", "Server error (404 Not Found): M"},
      {R"({"error":5,"message":"M"})", "error", "message", "Server error (404 Not Found): M"},
      {R"({"error":null})", "error", "message", R"(Server error (404 Not Found): {"error":null})"},
      {R"(["error"])", "error", "message", R"(Server error (404 Not Found): ["error"])"},
      {R"("quoted")", "error", "message", R"(Server error (404 Not Found): "quoted")"},
      {"<html>oops</html>", "error", "message", "Server error (404 Not Found): <html>oops</html>"},
      {"", "error", "message", "Server error (404 Not Found): "},
      {R"({"error":""})", "error", "message", "Server error (404 Not Found): "},
      {std::nullopt, "error", "message", "Server error (404 Not Found): Unknown server error"},
  };
  for (const auto& c : cases) EXPECT_EQ(status_failure_text(404, c.body, c.first, c.second), c.text);

  // The message is cut at the first " for url (", so both address parts go, and what is left
  // replaces the {}. If the message starts with that marker, nothing is left to insert.
  EXPECT_EQ(api::detail::send_failure_text("Failed to request activity: {}",
                                           "error sending request for url (http://h/) for url (x)"),
            "Failed to request activity: error sending request");
  EXPECT_EQ(api::detail::send_failure_text("Failed: {}", " for url (http://h/)"), "Failed: ");
  EXPECT_EQ(api::detail::send_failure_text("Failed: {}", "builder error"), "Failed: builder error");

  // Both ends are trimmed of Unicode white space, including the no-break space and the line and
  // paragraph separators' kin such as U+2029; the space inside "data: x" stays.
  EXPECT_EQ(api::detail::trim_unicode("\u00a0\u2003 \t\ndata: x\r\u3000\u2029"), "data: x");
  EXPECT_EQ(api::detail::trim_unicode("\u200b x"), "\u200b x");  // zero-width space is not white space
  // All trailing slashes go, which turns "///" into an empty string. A space after the slash ends
  // the run, so that text is unchanged.
  EXPECT_EQ(api::detail::trimmed_base("http://h//"), "http://h");
  EXPECT_EQ(api::detail::trimmed_base("///"), "");
  EXPECT_EQ(api::detail::trimmed_base("http://h/ "), "http://h/ ");
}

}  // namespace
