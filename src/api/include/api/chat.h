#pragma once
// Streamed chat: the request built from the command's arguments and the session configuration,
// and the reader of the upstream's "data: " lines.
#include <api/json.h>
#include <api/session_config.h>
#include <base/json.h>
#include <net/charset.h>

#include <optional>
#include <string>
#include <vector>

namespace api {

struct ChatArguments {
  std::string user_message;
  std::optional<std::string> system_prompt;
  std::optional<base::Json> image_base64;
  std::optional<std::string> history;
};

// The chat request's JSON text: {"messages", "model", "stream": true} with the members of the
// configuration's `body` object merged in by key (a member of the same name replaces ours).
std::string build_chat_request(const ChatArguments& args, const ApiResponseConfig& config);

// The media type an image's base64 text starts with: PNG, GIF or WebP by their signatures,
// "image/jpeg" for anything else.
std::string image_media_type(std::string_view base64_text);

// Reads the answer stream piece by piece. Each complete line, trimmed, that begins with "data: "
// carries one JSON payload: its choices[0].delta.content is a piece of the answer, its first
// non-null "usage" the usage value. "data: [DONE]" ends the lines of its piece. A character split
// between two pieces is decoded whole; a last line without a line feed is never read.
class ChatStreamReader {
 public:
  // The content pieces that the lines completed by `bytes` carry, in order.
  std::vector<std::string> feed(std::string_view bytes);
  const std::optional<json::Value>& usage() const { return usage_; }

 private:
  net::Utf8StreamDecoder decoder_;
  std::string buffer_;
  std::optional<json::Value> usage_;
};

}  // namespace api
