/*
 * Turns audio sent as base64 into text through a configured transcription endpoint.
 * transcribe_audio fetches the configuration, decodes the audio once and posts it to the primary
 * endpoint, then to the fallback if the first attempt fails and a fallback is set up. Each attempt
 * returns either the text or a description of its failure; if none succeeds, the descriptions go
 * to the log and the error report while the caller gets a general message.
 */
#include <api/transcription.h>

#include <api/reports.h>
#include <api/session_config.h>
#include <base/log.h>

#include "commands_internal.h"
#include "service.h"

namespace api {

namespace {

// A result of -1 marks a character outside the alphabet, "=" included; strict_base64 checks for it
// before decoding, so the later steps see only values from 0 to 63.
int symbol_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string invalid_symbol(unsigned char c, std::size_t offset, bool last = false) {
  return std::string(last ? "Invalid last symbol " : "Invalid symbol ") + std::to_string(c) + ", offset " +
         std::to_string(offset) + ".";
}

// Standard alphabet, "=" padding required, no bits left over: the description of the first
// fault, or the bytes.
base::Result<std::string> strict_base64(std::string_view s) {
  std::size_t data = s.size();  // characters before the padding
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '=') {
      // Padding may only fill the last group from its third character on, and nothing but
      // padding follows it.
      if (i % 4 < 2) return base::Error{invalid_symbol(c, i)};
      for (std::size_t k = i + 1; k < s.size(); ++k) {
        if (s[k] != '=') return base::Error{invalid_symbol(static_cast<unsigned char>(s[k]), k)};
      }
      data = i;
      break;
    }
    if (symbol_value(c) < 0) return base::Error{invalid_symbol(c, i)};
  }
  const std::size_t rest = data % 4;
  // Four symbols carry three bytes, so two or three left over make one or two bytes, but a single
  // one has only 6 bits and cannot fill a byte. Five symbols without padding end here.
  if (rest == 1) return base::err("Invalid input length: ", std::to_string(data));
  if (rest != 0 && s.size() != data + (4 - rest)) return base::err("Invalid padding");
  if (rest == 0 && s.size() != data) return base::err("Invalid padding");
  if (rest != 0) {
    const auto last = static_cast<unsigned char>(s[data - 1]);
    // Two final symbols hold 12 bits for one byte, leaving 4 unused; three hold 18 for two bytes,
    // leaving 2. Those bits must be zero, so "QQ==" passes (Q is 16) while "QR==" fails with
    // "Invalid last symbol 82, offset 1." as R is 17.
    const int unused = rest == 2 ? 0x0F : 0x03;
    if (symbol_value(last) & unused) return base::Error{invalid_symbol(last, data - 1, true)};
  }
  std::string out;
  out.reserve(data / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < data; ++i) {
    // Bits already written are shifted up and finally out of the 32-bit accumulator; at most the
    // low 12 are still needed. For "TWFu", T and W (19 and 22) give 12 bits: the top 8 are 77, or
    // "M", and 4 wait for the next symbol.
    acc = (acc << 6) | static_cast<std::uint32_t>(symbol_value(static_cast<unsigned char>(s[i])));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

// One attempt at one endpoint: the text, or the attempt's failure text.
shell::Task<base::Result<std::string>> perform_user_audio_transcription(shell::App& app, const std::string& url,
                                                                        const std::string& token,
                                                                        const std::string& model,
                                                                        const std::vector<UserAudioHeader>& headers,
                                                                        const std::string& audio) {
  net::Form form;
  form.push_back({"file", audio, std::string("audio.wav"), std::string("audio/wav")});
  form.push_back({"model", model, {}, {}});
  for (const auto& h : headers) {
    // The configured headers travel as extra form fields, not as HTTP headers. Blank keys are
    // skipped; values go out untrimmed.
    const std::string key(detail::trim_unicode(h.key));
    if (key.empty()) continue;
    form.push_back({key, h.value, {}, {}});
  }
  auto request = detail::make_request("POST", url, {{"Authorization", "Bearer " + token}});
  request.body = std::move(form);
  auto sent = co_await detail::send(app, std::move(request));
  if (!sent) co_return base::err("Transcription request failed to send: ", sent.failure().description());
  if (!detail::success(sent->head.status)) {
    auto text = co_await detail::body_text(*sent);
    co_return base::err("Transcription request returned ", detail::status_text(sent->head.status),
                        " with body: ", text ? *text : std::string("Unable to read transcription error response"));
  }
  auto bytes = co_await detail::body_bytes(*sent);
  if (!bytes) co_return base::err("Failed to read transcription response: ", bytes.failure().description());
  const std::string body = net::decode_text(*bytes, sent->head.header("content-type"));
  // A reply of nothing but white space counts as a failed attempt, which lets the caller move on
  // to the fallback.
  if (detail::trim_unicode(body).empty()) co_return base::err("Transcription response was empty");
  co_return transcription_text(body);
}

}  // namespace

base::Result<std::string> decode_audio_base64(std::string_view text) {
  text = detail::trim_unicode(text);
  // Drops a data URL prefix up to the first comma: "data:audio/wav;base64,QQ==" leaves "QQ==".
  // Offsets in error texts count from there.
  if (const auto comma = text.find(','); comma != std::string_view::npos) text.remove_prefix(comma + 1);
  auto bytes = strict_base64(text);
  if (!bytes) return base::err("Failed to decode audio data: ", bytes.message());
  return bytes;
}

std::string transcription_text(const std::string& body) {
  auto v = json::parse(body);
  if (!v) return body;
  if (v->is_object()) {
    for (const char* key : {"text", "transcription", "result"}) {
      // A member that is not a string is passed over: {"text": null, "result": "hi"} gives "hi".
      if (const json::Value* m = v->find(key); m && m->is_string()) return m->text();
    }
  }
  return json::sorted_text(*v);
}

namespace detail {

shell::Task<base::Result<Json>> transcribe_audio(CommandContext c, std::string audio_base64) {
  shell::App& app = *c.app;
  auto config = co_await fetch_api_response_config(app);
  if (!config) co_return config.error();
  if (!config->user_audio)
    co_return base::err("Audio transcription is not configured for this workspace. Please contact support.");
  const UserAudioConfig& audio = *config->user_audio;
  auto bytes = decode_audio_base64(audio_base64);
  if (!bytes) co_return bytes.error();
  const auto headers = audio.headers.value_or(std::vector<UserAudioHeader>{});

  auto primary = co_await perform_user_audio_transcription(app, audio.url, audio.user_token, audio.model, headers,
                                                           *bytes);
  std::optional<std::string> text;
  if (primary) text = std::move(primary).value();
  std::string fallback_error = "fallback not configured";
  // A fallback needs both its own address and its own token; only the model may be borrowed from
  // the primary.
  if (!text && audio.fallback_url && audio.fallback_user_token) {
    auto fallback = co_await perform_user_audio_transcription(app, *audio.fallback_url, *audio.fallback_user_token,
                                                              audio.fallback_model.value_or(audio.model), headers,
                                                              *bytes);
    if (fallback) text = std::move(fallback).value();
    else fallback_error = fallback.message();
  }
  if (!text) {
    // No text means the primary attempt failed, so it holds an error whose message can be read
    // here.
    const std::string primary_error = primary.message();
    base::log::warn(kLog, "Audio transcription failed for all configured endpoints",
                    {{"primary_error", primary_error}, {"fallback_error", fallback_error}});
    start_error_report(app, "Primary: " + primary_error + " | Fallback: " + fallback_error, "/api/transcribe");
    co_return base::err("Transcription failed. Please try again.");
  }
  Json reply = Json::object();
  reply["success"] = true;
  reply["transcription"] = *text;
  reply["error"] = nullptr;
  co_return reply;
}

}  // namespace detail
}  // namespace api
