// The chat request and the answer stream's reader.
#include <api/chat.h>

#include <gtest/gtest.h>

namespace {

// The model name and the body are what reach the expected requests below; the URL and the token do
// not appear in them.
api::ApiResponseConfig config(std::string body = "") {
  api::ApiResponseConfig c;
  c.url = "https://up.example/v1/chat/completions";
  c.user_token = "tok";
  c.model = "gpt-x";
  c.body = std::move(body);
  return c;
}

// Requests are compared as exact text, so key order counts: keys come out sorted, without spaces.
// A configuration body that is empty, not JSON or not an object changes nothing. An object is laid
// over the built request and wins, which is how "stream":false and even an empty "messages" get
// through.
TEST(ChatRequest, BuildsMessagesAndMergesTheConfigurationsBody) {
  struct Case {
    api::ChatArguments args;
    std::string body;
    std::string request;
  };
  const std::string png = "iVBORw0KGgoAAAANSUhEUg==";
  // The args are the user message, system prompt, images and history, in that order. An empty
  // system prompt still makes a system message, an absent one makes none. History must be the text
  // of a JSON array; its elements go in before the user's message unchecked, even 3. Among the
  // images, the 7 is dropped, a lone string counts as one image and an object as none.
  const std::vector<Case> cases = {
      {{"hi", {}, {}, {}},
       "",
       R"({"messages":[{"content":[{"text":"hi","type":"text"}],"role":"user"}],"model":"gpt-x","stream":true})"},
      {{"hi", {}, {}, {}},
       "not json",
       R"({"messages":[{"content":[{"text":"hi","type":"text"}],"role":"user"}],"model":"gpt-x","stream":true})"},
      {{"hi", {}, {}, {}},
       "[1]",
       R"({"messages":[{"content":[{"text":"hi","type":"text"}],"role":"user"}],"model":"gpt-x","stream":true})"},
      {{"", std::string(""), {}, {}},
       R"({"stream":false,"temperature":0.2,"max_tokens":5})",
       R"({"max_tokens":5,"messages":[{"content":"","role":"system"},{"content":[{"text":"","type":"text"}],"role":"user"}],"model":"gpt-x","stream":false,"temperature":0.2})"},
      {{"hi", {}, {}, {}}, R"({"messages":[]})", R"({"messages":[],"model":"gpt-x","stream":true})"},
      {{"q", {}, {}, std::string(R"([{"role":"assistant","content":"a","x":{"b":1,"a":2}},"text",3])")},
       "",
       R"({"messages":[{"content":"a","role":"assistant","x":{"a":2,"b":1}},"text",3,{"content":[{"text":"q","type":"text"}],"role":"user"}],"model":"gpt-x","stream":true})"},
      {{"q", {}, {}, std::string(R"({"role":"assistant"})")},
       "",
       R"({"messages":[{"content":[{"text":"q","type":"text"}],"role":"user"}],"model":"gpt-x","stream":true})"},
      {{"q", {}, {}, std::string("plain words")},
       "",
       R"({"messages":[{"content":[{"text":"q","type":"text"}],"role":"user"}],"model":"gpt-x","stream":true})"},
      {{"look", {}, base::Json::array({png, 7, "/9j/4AAQ"}), {}},
       "",
       R"({"messages":[{"content":[{"text":"look","type":"text"},{"image_url":{"url":"data:image/png;base64,)" + png +
           R"("},"type":"image_url"},{"image_url":{"url":"data:image/jpeg;base64,/9j/4AAQ"},"type":"image_url"}],"role":"user"}],"model":"gpt-x","stream":true})"},
      {{"look", {}, base::Json("data:image/png;base64,xyz"), {}},
       "",
       R"({"messages":[{"content":[{"text":"look","type":"text"},{"image_url":{"url":"data:image/jpeg;base64,data:image/png;base64,xyz"},"type":"image_url"}],"role":"user"}],"model":"gpt-x","stream":true})"},
      {{"look", {}, base::Json::object({{"a", 1}}), {}},
       "",
       R"({"messages":[{"content":[{"text":"look","type":"text"}],"role":"user"}],"model":"gpt-x","stream":true})"},
  };
  for (const auto& c : cases) EXPECT_EQ(api::build_chat_request(c.args, config(c.body)), c.request) << c.body;
}

// The type is told from the base64 text, and whatever is not recognised counts as JPEG. The WebP
// and WAV samples share their first twelve characters, as WEBP and WAVE both begin with W, so a
// check of the RIFF start alone would not separate them.
TEST(ChatRequest, LabelsImagesByTheirSignature) {
  EXPECT_EQ(api::image_media_type("iVBORw0KGgoAAAANSUhEUgAAAAEAAAAB"), "image/png");
  EXPECT_EQ(api::image_media_type("R0lGODlhAQABAIAAAP///wAAACw="), "image/gif");
  EXPECT_EQ(api::image_media_type("R0lGODdhAQABAIAAAP///wAAACw="), "image/gif");
  EXPECT_EQ(api::image_media_type("UklGRiQAAABXRUJQVlA4IBgAAAAw"), "image/webp");
  EXPECT_EQ(api::image_media_type("UklGRiQAAABXQVZFZm10IBAAAAAB"), "image/jpeg");  // a WAV is RIFF too
  EXPECT_EQ(api::image_media_type("/9j/4AAQSkZJRgABAQ"), "image/jpeg");
  EXPECT_EQ(api::image_media_type(""), "image/jpeg");
  EXPECT_EQ(api::image_media_type("not base64 at all!"), "image/jpeg");
}

// The pieces of one stream, fed one after another, and what comes out.
struct StreamCase {
  std::string name;
  std::vector<std::string> pieces;
  // Entry i belongs to pieces[i]; a piece that completes no content needs an empty entry.
  std::vector<std::vector<std::string>> out;  // the contents each piece completes
  // Key-sorted JSON text; without a value, the reader must report no usage at all.
  std::optional<std::string> usage;
};

// Makes one complete line with its line feed. The content is pasted in unescaped, so it must
// already be valid inside a JSON string.
std::string data(std::string_view content) {
  return std::string(R"(data: {"choices":[{"delta":{"content":")") + std::string(content) + "\"}}]}\n";
}

// A line counts once its line feed has arrived, and only with "data: " including the space. [DONE]
// drops the rest of its own piece, but the next piece is read again: "dropped" is lost and "later"
// comes out.
TEST(ChatStream, ReadsDataLinesAsTheyComplete) {
  // Three bytes in UTF-8, split after the first in a case below, so the reader has to join bytes
  // before it treats them as text.
  const std::string euro = "\xE2\x82\xAC";
  const std::vector<StreamCase> cases = {
      {"spec example", {": keep-alive\n\nevent: message\n" + data("Hi") + "data: [DONE]\n"}, {{"Hi"}}, {}},
      {"a line split across pieces",
       {R"(data: {"choices":[{"delta":)", R"({"content":"A"}}]})", "\n"},
       {{}, {}, {"A"}},
       {}},
      {"CRLF and blanks around", {"  data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\r\n"}, {{"x"}}, {}},
      {"not data lines",
       {"data:{\"choices\":[{\"delta\":{\"content\":\"no\"}}]}\nDATA: x\nretry: 5\ndata: \n"},
       {{}},
       {}},
      {"data:[DONE] is not the end", {"data:[DONE]\n" + data("after")}, {{"after"}}, {}},
      {"[DONE] with spaces or CR after is",
       {"data: [DONE]  \r\n" + data("dropped"), data("later")},
       {{}, {"later"}},
       {}},
      {"[DONE] with a space before is not", {"data:  [DONE]\n" + data("kept")}, {{"kept"}}, {}},
      {"bad JSON skipped", {"data: {nope\n" + data("ok")}, {{"ok"}}, {}},
      {"empty content is a piece", {data("") + data("b")}, {{"", "b"}}, {}},
      {"only the first choice",
       {"data: {\"choices\":[{\"delta\":{\"content\":\"1\"}},{\"delta\":{\"content\":\"2\"}}]}\n"},
       {{"1"}},
       {}},
      {"content that is not text",
       {"data: {\"choices\":[{\"delta\":{\"content\":5}}]}\ndata: {\"choices\":[]}\n"},
       {{}},
       {}},
      {"usage: the first non-null",
       {"data: {\"choices\":[],\"usage\":null}\n", "data: {\"choices\":[],\"usage\":{\"total_tokens\":7,\"a\":1}}\n",
        "data: {\"usage\":{\"total_tokens\":99}}\n"},
       {{}, {}, {}},
       R"({"a":1,"total_tokens":7})"},
      {"a character split across pieces",
       {"data: {\"choices\":[{\"delta\":{\"content\":\"" + euro.substr(0, 1), euro.substr(1) + "\"}}]}\n"},
       {{}, {euro}},
       {}},
      {"a last line without a line feed is never read",
       {data("one") + R"(data: {"choices":[{"delta":{"content":"two"}}]})"},
       {{"one"}},
       {}},
  };
  for (const auto& c : cases) {
    // A new reader for each case, since it carries an unfinished line and the usage from one feed
    // to the next.
    api::ChatStreamReader reader;
    // Must stop the test, because the loop indexes c.out by the number of pieces.
    ASSERT_EQ(c.pieces.size(), c.out.size()) << c.name;
    for (std::size_t i = 0; i < c.pieces.size(); ++i)
      EXPECT_EQ(reader.feed(c.pieces[i]), c.out[i]) << c.name << ", piece " << i;
    if (c.usage) {
      ASSERT_TRUE(reader.usage()) << c.name;
      // Sorted first, because the case sends total_tokens before a.
      EXPECT_EQ(api::json::sorted_text(*reader.usage()), *c.usage) << c.name;
    } else {
      EXPECT_FALSE(reader.usage()) << c.name;
    }
  }
}

}  // namespace
