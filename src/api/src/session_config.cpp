/*
 * Fetches the service's configuration and turns its JSON into an ApiResponseConfig.
 * fetch_api_response_config gathers settings and machine id, sends the request and passes a
 * successful body to read_api_response_config, which hands nested records to the small readers
 * above it. Parsing is all or nothing: a required member missing or a known member of the wrong
 * type rejects the whole configuration, with no word on which one it was. The fetch gives each
 * stage's failure its own text.
 */
#include <api/session_config.h>

#include "service.h"

namespace api {

namespace {

using json::Value;

std::optional<UserAudioHeader> read_header(const Value& v) {
  // The fields come back by position in the list of names, so the indexes below must follow the
  // order of the names.
  auto f = json::record_fields(v, {"key", "value"});
  if (!f) return std::nullopt;
  auto key = json::required_text((*f)[0]);
  auto value = json::required_text((*f)[1]);
  if (!key || !value) return std::nullopt;
  return UserAudioHeader{std::move(*key), std::move(*value)};
}

std::optional<ApiConfigError> read_error(const Value& v) {
  auto f = json::record_fields(v, {"includes", "error"});
  if (!f) return std::nullopt;
  auto includes = json::required_text((*f)[0]);
  auto error = json::required_text((*f)[1]);
  if (!includes || !error) return std::nullopt;
  return ApiConfigError{std::move(*includes), std::move(*error)};
}

// An optional list: missing or null leave it absent, an array gives its elements.
template <class T, class Read>
bool read_list(const Value* v, std::optional<std::vector<T>>& out, Read read) {
  // Succeeds without touching the output, so the caller's list stays absent; an empty array
  // instead gives a list that is present but empty.
  if (!v || v->is_null()) return true;
  if (!v->is_array()) return false;
  std::vector<T> items;
  for (const auto& item : v->items()) {
    auto r = read(item);
    // One unreadable element fails the whole list, and the output is assigned only after the loop,
    // so no partial list gets out.
    if (!r) return false;
    items.push_back(std::move(*r));
  }
  out = std::move(items);
  return true;
}

std::optional<UserAudioConfig> read_user_audio(const Value& v) {
  auto f = json::record_fields(v, {"url", "fallback_url", "model", "fallback_model", "user_token",
                                   "fallback_user_token", "headers"});
  if (!f) return std::nullopt;
  UserAudioConfig c;
  auto url = json::required_text((*f)[0]);
  // Optional text has two layers: the outer one is empty when the member cannot be accepted, the
  // inner one when there is simply no value. Only the outer one is tested below, so a missing
  // fallback passes.
  auto fallback_url = json::optional_text((*f)[1]);
  auto model = json::required_text((*f)[2]);
  auto fallback_model = json::optional_text((*f)[3]);
  auto token = json::required_text((*f)[4]);
  auto fallback_token = json::optional_text((*f)[5]);
  if (!url || !fallback_url || !model || !fallback_model || !token || !fallback_token) return std::nullopt;
  c.url = std::move(*url);
  c.fallback_url = std::move(*fallback_url);
  c.model = std::move(*model);
  c.fallback_model = std::move(*fallback_model);
  c.user_token = std::move(*token);
  c.fallback_user_token = std::move(*fallback_token);
  if (!read_list<UserAudioHeader>((*f)[6], c.headers, read_header)) return std::nullopt;
  return c;
}

}  // namespace

std::optional<ApiResponseConfig> read_api_response_config(std::string_view body) {
  auto v = json::parse(body);
  if (!v) return std::nullopt;
  // The configuration itself is read only from an object; its nested records also as arrays.
  auto f = json::record_fields(*v,
                               {"url", "user_token", "model", "body", "customer_id", "customer_email", "customer_name",
                                "user_audio", "errors"},
                               /*array_form=*/false);
  if (!f) return std::nullopt;
  ApiResponseConfig c;
  auto url = json::required_text((*f)[0]);
  auto token = json::required_text((*f)[1]);
  auto model = json::required_text((*f)[2]);
  auto extra = json::required_text((*f)[3]);
  if (!url || !token || !model || !extra) return std::nullopt;
  c.url = std::move(*url);
  c.user_token = std::move(*token);
  c.model = std::move(*model);
  c.body = std::move(*extra);
  // A missing or null id leaves customer_id unset; anything else must be readable as a signed
  // 64-bit integer or the configuration is refused.
  if (const Value* id = (*f)[4]; id && !id->is_null()) {
    auto n = id->as_int64();
    if (!n) return std::nullopt;
    c.customer_id = *n;
  }
  auto email = json::optional_text((*f)[5]);
  auto name = json::optional_text((*f)[6]);
  if (!email || !name) return std::nullopt;
  c.customer_email = std::move(*email);
  c.customer_name = std::move(*name);
  // Audio settings may be left out, but once given they must be complete: a faulty user_audio
  // rejects the whole configuration rather than just switching transcription off.
  if (const Value* audio = (*f)[7]; audio && !audio->is_null()) {
    auto a = read_user_audio(*audio);
    if (!a) return std::nullopt;
    c.user_audio = std::move(*a);
  }
  if (!read_list<ApiConfigError>((*f)[8], c.errors, read_error)) return std::nullopt;
  return c;
}

shell::Task<base::Result<ApiResponseConfig>> fetch_api_response_config(shell::App& app) {
  auto settings = detail::read_service_settings();
  if (!settings) co_return settings.error();
  // An identifier that cannot be read sends nothing: the service could not tell who asks.
  auto machine_id = detail::read_machine_id(app);
  if (!machine_id) co_return base::err("Failed to fetch API config: Machine identifier unavailable");
  auto request = detail::make_request("GET", settings->base + "/api/response",
                                      {{"Content-Type", "application/json"},
                                       {"Authorization", "Bearer " + settings->key},
                                       {"machine_id", *machine_id}});
  auto sent = co_await detail::send(app, std::move(request));
  if (!sent)
    co_return base::Error{detail::send_failure_text("Failed to fetch API config: {}", sent.failure().description())};
  if (!detail::success(sent->head.status)) {
    // The body of an error reply is read too, as it may hold the service's own explanation; if it
    // cannot be read, the message says "Unknown server error".
    auto text = co_await detail::body_text(*sent);
    co_return base::Error{detail::status_failure_text(sent->head.status, text, "error", "message")};
  }
  auto body = co_await detail::body_bytes(*sent);
  if (!body)
    co_return base::Error{detail::fill("Failed to parse API config response: {}", body.failure().description())};
  auto config = read_api_response_config(*body);
  // Malformed JSON and a wrong shape look the same from here, so both give the one fixed decoding
  // text.
  if (!config) co_return base::Error{detail::fill("Failed to parse API config response: {}", detail::kDecodeFailure)};
  co_return std::move(*config);
}

}  // namespace api
