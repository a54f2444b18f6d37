/*
 * Holds the steps that the service calls in this folder share. A caller typically reads the
 * settings and the machine id, builds a request with make_request and awaits send, which yields
 * the response head together with its exchange. The body is still to be fetched at that point,
 * through body_bytes or body_text, or given up by cancelling the exchange. The text helpers turn a
 * failed send or an unwelcome status into an error message.
 */
#include "service.h"

#include <api/machine_id.h>
#include <net/charset.h>

#include <asio/this_coro.hpp>

#include <cstdlib>

namespace api::detail {

namespace {

// The lossy conversion replaces malformed sequences, so text that comes back unchanged was valid.
bool valid_utf8(std::string_view s) { return net::utf8_lossy(s) == s; }

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

// Length of the White_Space character at the start (or end) of `s`, or 0.
std::size_t space_at_start(std::string_view s) {
  if (s.empty()) return 0;
  const auto c = static_cast<unsigned char>(s[0]);
  if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return 1;
  auto starts = [&](std::string_view bytes) { return s.substr(0, bytes.size()) == bytes; };
  if (starts("\xC2\x85") || starts("\xC2\xA0")) return 2;
  for (std::string_view w :
       {"\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"}) {
    if (starts(w)) return 3;
  }
  // U+2000 to U+200A
  if (s.size() >= 3 && static_cast<unsigned char>(s[0]) == 0xE2 && static_cast<unsigned char>(s[1]) == 0x80 &&
      static_cast<unsigned char>(s[2]) >= 0x80 && static_cast<unsigned char>(s[2]) <= 0x8A)
    return 3;
  return 0;
}

// Tries suffixes of one, two and three bytes and accepts one only if a white space character fills
// it exactly. For text ending in C2 A0, the lone A0 matches nothing and the two-byte suffix gives
// 2; for " x" the two-byte suffix gives 1, not 2, so nothing is cut.
std::size_t space_at_end(std::string_view s) {
  for (std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    if (s.size() >= n && space_at_start(s.substr(s.size() - n)) == n) return n;
  }
  return 0;
}

}  // namespace

std::string_view trim_unicode(std::string_view text) {
  while (auto n = space_at_start(text)) text.remove_prefix(n);
  while (auto n = space_at_end(text)) text.remove_suffix(n);
  return text;
}

base::Result<ServiceSettings> read_service_settings() {
  auto base = env("APP_ENDPOINT");
  if (!base) return base::Error{std::string(kEndpointMissing)};
  auto key = env("API_ACCESS_KEY");
  if (!key) return base::Error{std::string(kKeyMissing)};
  return ServiceSettings{std::move(*base), std::move(*key)};
}

std::optional<std::string> read_machine_id(shell::App& app) {
  auto id = app.state<MachineIdentifier>();
  if (!id || !id->source) return std::nullopt;
  auto r = id->source->read();
  if (!r) return std::nullopt;
  return std::move(r).value();
}

std::string app_version(shell::App& app) { return app.package().version; }

std::string trimmed_base(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base);
}

// Only the first "{}" is replaced, and braces inside the value stay as they are. A template
// without the marker comes back unchanged.
std::string fill(std::string_view tmpl, std::string_view value) {
  std::string out(tmpl);
  const auto at = out.find("{}");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// Cutting at the marker keeps the request's address out of the message: "timed out for url (x)"
// becomes "timed out".
std::string send_failure_text(std::string_view tmpl, std::string_view description) {
  const auto cut = description.find(" for url (");
  return fill(tmpl, cut == std::string_view::npos ? description : description.substr(0, cut));
}

std::string status_text(int status) {
  const auto phrase = net::reason_phrase(status);
  return std::to_string(status) + " " + (phrase.empty() ? std::string("<unknown status code>") : std::string(phrase));
}

std::string status_failure_text(int status, const std::optional<std::string>& body_text, std::string_view first,
                                std::string_view second) {
  const std::string text = body_text ? *body_text : std::string("Unknown server error");
  std::string detail = text;
  if (body_text) {
    // A body that isn't a JSON object, or has neither member as a string, leaves the whole body
    // text as the detail. With "error" first and "message" second, {"error": 5, "message": "busy"}
    // gives "busy", because the number is passed over.
    if (auto v = json::parse(*body_text); v && v->is_object()) {
      const json::Value* a = v->find(first);
      const json::Value* b = v->find(second);
      if (a && a->is_string()) detail = a->text();
      else if (b && b->is_string()) detail = b->text();
    }
  }
  return "Server error (" + status_text(status) + "): " + detail;
}

net::Request make_request(std::string method, std::string url, std::vector<net::Header> headers) {
  net::Request r;
  r.method = std::move(method);
  r.url = std::move(url);
  r.headers = std::move(headers);
  r.reuse_connection = false;
  return r;
}

shell::Task<net::Fallible<Sent>> send(shell::App& app, net::Request request) {
  auto transport = app.state<net::Transport>();
  // A missing client becomes an ordinary send failure, so callers handle it like a network error.
  if (!transport) co_return net::Failure{net::FailureKind::send, {}, "no HTTP client registered"};
  auto ex = co_await asio::this_coro::executor;
  // The chat reads its stream piece by piece as the client received them.
  net::Exchange::Options options;
  options.coalesce = false;
  auto x = net::Exchange::start(std::move(transport), std::move(request), ex, options);
  auto head = co_await x->head();
  if (!head) co_return head.failure();
  // The exchange travels with the head because the body is read from it later.
  co_return Sent{std::move(head).value(), std::move(x)};
}

shell::Task<net::Fallible<std::string>> body_bytes(Sent& sent) { co_return co_await sent.exchange->rest(); }

shell::Task<std::optional<std::string>> body_text(Sent& sent) {
  auto bytes = co_await sent.exchange->rest();
  if (!bytes) co_return std::nullopt;
  co_return net::decode_text(*bytes, sent.head.header("content-type"));
}

bool success(int status) { return status >= 200 && status <= 299; }

}  // namespace api::detail
