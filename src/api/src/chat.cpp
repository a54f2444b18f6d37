/*
 * Runs one streamed chat turn: it fetches the session configuration, builds the request body from
 * the arguments, then reads the answer line by line and emits each text piece as it arrives.
 * Failures after the configuration is in hand share one path, which picks the user's message from
 * the configuration's error table and starts a detached report with the raw text. ChatStreamReader
 * carries an unfinished line and the usage figures from one piece to the next, so each stream
 * needs its own reader, fed in order.
 */
#include <api/chat.h>

#include <api/error_mapping.h>
#include <api/reports.h>
#include <base/base64.h>
#include <net/url.h>

#include <algorithm>

#include "commands_internal.h"
#include "service.h"

namespace api {

namespace {

using json::Value;

// The image text goes into the data URL unchanged; only its first characters are decoded, to
// choose the media type.
Value image_part(const std::string& image) {
  return Value::object(
      {{"image_url", Value::object({{"url", Value::string("data:" + image_media_type(image) + ";base64," + image)}})},
       {"type", Value::string("image_url")}});
}

}  // namespace

// Whatever is not recognised counts as JPEG, including text that does not decode or is too short.
// The length is rounded down to whole groups of four: 10 characters become 8, which hold at most 6
// bytes, fewer than the 8 needed below.
std::string image_media_type(std::string_view text) {
  // Twelve bytes tell the three formats apart; sixteen base64 characters hold them.
  auto bytes = base::base64_decode(text.substr(0, std::min<std::size_t>(text.size(), 16) / 4 * 4));
  if (bytes && bytes->size() >= 8) {
    const std::string head(bytes->begin(), bytes->end());
    if (head.rfind("\x89PNG\r\n\x1a\n", 0) == 0) return "image/png";
    if (head.rfind("GIF87a", 0) == 0 || head.rfind("GIF89a", 0) == 0) return "image/gif";
    // Bytes 4 to 7 hold the RIFF size, which varies, so they are skipped and the format name is
    // compared at offset 8.
    if (head.size() >= 12 && head.rfind("RIFF", 0) == 0 && head.substr(8, 4) == "WEBP") return "image/webp";
  }
  return "image/jpeg";
}

// The order of messages matters to the model: the system prompt first, then the history, then the
// new user message.
std::string build_chat_request(const ChatArguments& args, const ApiResponseConfig& config) {
  std::vector<Value> messages;
  if (args.system_prompt) {
    messages.push_back(
        Value::object({{"content", Value::string(*args.system_prompt)}, {"role", Value::string("system")}}));
  }
  if (args.history) {
    // Anything but the text of a JSON array is no history.
    if (auto h = json::parse(*args.history); h && h->is_array()) {
      // History items are passed on as they are, with no check of their role or content.
      for (auto& item : h->items()) messages.push_back(std::move(item));
    }
  }
  std::vector<Value> parts;
  parts.push_back(Value::object({{"text", Value::string(args.user_message)}, {"type", Value::string("text")}}));
  if (args.image_base64) {
    // A string is one image and an array may hold several. Array items that are not strings are
    // skipped, and any other JSON type adds no image.
    if (args.image_base64->is_string()) {
      parts.push_back(image_part(args.image_base64->get<std::string>()));
    } else if (args.image_base64->is_array()) {
      for (const auto& item : *args.image_base64) {
        if (item.is_string()) parts.push_back(image_part(item.get<std::string>()));
      }
    }
  }
  messages.push_back(Value::object({{"content", Value::array(std::move(parts))}, {"role", Value::string("user")}}));

  std::vector<Value::Member> request = {{"messages", Value::array(std::move(messages))},
                                        {"model", Value::string(config.model)},
                                        {"stream", Value::boolean(true)}};
  // The configuration's extra members come later, so the sorted writer lets them win.
  if (!config.body.empty()) {
    // With model "a" and a body of {"model":"b","top_p":1}, the request carries model "b" and
    // gains top_p. A body that is not a JSON object adds nothing.
    if (auto extra = json::parse(config.body); extra && extra->is_object()) {
      for (auto& m : extra->members()) request.push_back(std::move(m));
    }
  }
  return json::sorted_text(Value::object(std::move(request)));
}

// Gives only the text found in complete lines. A piece ending in the middle of a line leaves that
// tail in buffer_, and it is read once a later piece brings the newline.
std::vector<std::string> ChatStreamReader::feed(std::string_view bytes) {
  std::vector<std::string> pieces;
  decoder_.feed(bytes, buffer_);
  std::size_t start = 0;
  // The loop runs on after the end marker so that start also passes the dropped lines and the
  // erase below removes them.
  bool done = false;
  for (std::size_t nl; (nl = buffer_.find('\n', start)) != std::string::npos; start = nl + 1) {
    if (done) continue;  // after the end marker, this piece's lines are dropped
    const std::string_view line = detail::trim_unicode(std::string_view(buffer_).substr(start, nl - start));
    if (line.size() <= 6 || line.substr(0, 6) != "data: ") continue;
    const std::string_view payload = line.substr(6);
    if (payload == "[DONE]") {
      done = true;
      continue;
    }
    auto v = json::parse(payload);
    if (!v) continue;
    // The first usage that is not null is kept. It is looked for before choices because a line
    // with usage and an empty choices list would otherwise be skipped.
    if (!usage_) {
      if (const Value* u = v->is_object() ? v->find("usage") : nullptr; u && !u->is_null()) usage_ = *u;
    }
    const Value* choices = v->is_object() ? v->find("choices") : nullptr;
    if (!choices || !choices->is_array() || choices->items().empty()) continue;
    const Value& first = choices->items().front();
    const Value* delta = first.is_object() ? first.find("delta") : nullptr;
    const Value* content = delta && delta->is_object() ? delta->find("content") : nullptr;
    if (content && content->is_string()) pieces.push_back(content->text());
  }
  // Erasing waits until the loop is over because line and payload are views into buffer_.
  buffer_.erase(0, start);
  return pieces;
}

namespace detail {

// A configuration failure is returned as it stands, with neither mapping nor report, since the
// error table comes with the configuration.
shell::Task<base::Result<Json>> chat_stream_response(CommandContext c, ChatArguments args) {
  shell::App& app = *c.app;
  auto config = co_await fetch_api_response_config(app);
  if (!config) co_return config.error();
  const std::vector<ApiConfigError> table = config->errors.value_or(std::vector<ApiConfigError>{});

  auto request = make_request("POST", config->url,
                              {{"Content-Type", "application/json"},
                               {"Authorization", "Bearer " + config->user_token}});
  request.body = build_chat_request(args, *config);

  // The candidates only serve to choose the message shown; the report text goes to the service
  // unmapped.
  auto fail = [&](std::vector<std::string> candidates, std::string report) -> base::Error {
    std::string text = map_api_error_message(table, candidates);
    start_error_report(app, std::move(report), "/api/chat");
    return base::Error{std::move(text)};
  };

  auto sent = co_await send(app, std::move(request));
  if (!sent) {
    const std::string description = sent.failure().description();
    std::vector<std::string> candidates = {description};
    // Adding the address lets a table entry match on the endpoint as well as on the error
    // description.
    if (auto canonical = net::canonical_url(config->url)) candidates.push_back(*canonical);
    co_return fail(std::move(candidates), description);
  }
  if (!success(sent->head.status)) {
    auto text = co_await body_text(*sent);
    const std::string body = text ? *text : std::string("Unknown server error");
    // The order sets priority: whole body, status, then the decoded members, which can match where
    // escapes in the raw body would not.
    std::vector<std::string> candidates = {body, status_text(sent->head.status)};
    if (text) {
      if (auto v = json::parse(*text); v && v->is_object()) {
        if (const Value* e = v->find("error"); e && e->is_string()) candidates.push_back(e->text());
        if (const Value* m = v->find("message"); m && m->is_string()) candidates.push_back(m->text());
      }
    }
    co_return fail(std::move(candidates), status_text(sent->head.status) + ": " + body);
  }

  ChatStreamReader reader;
  std::string answer;
  bool chunk_seen = false;
  for (;;) {
    auto piece = co_await sent->exchange->next();
    if (!piece) {
      const std::string description = piece.failure().description();
      co_return fail({description}, description);
    }
    for (auto& content : reader.feed(piece->bytes)) {
      // This must come before the emit, which moves content away.
      answer += content;
      app.emit("chat_stream_chunk", Json(std::move(content)));
      chunk_seen = true;
    }
    // Checked after feeding, so text that arrives with the final piece is not lost.
    if (piece->end) break;
  }
  app.emit("chat_stream_complete", Json(answer));
  // An answer without text still emits the completion event above, but reports no usage.
  if (chunk_seen && !answer.empty()) start_usage_report(app, config->model, app_version(app), reader.usage());
  co_return Json(std::move(answer));
}

}  // namespace detail
}  // namespace api
