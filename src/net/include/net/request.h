#pragma once
// What one HTTP request is made of, what comes back, and how a failure is described.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace net {

struct Header {
  std::string name;
  std::string value;
  bool operator==(const Header&) const = default;
};

// One part of a multipart/form-data body. A part with a file name is a file part.
struct FormPart {
  std::string name;
  std::string data;  // bytes
  std::optional<std::string> filename;
  std::optional<std::string> content_type;
};
using Form = std::vector<FormPart>;

// No body, raw bytes, or a multipart form (which brings its own Content-Type with its boundary).
using Body = std::variant<std::monostate, std::string, Form>;

struct Request {
  std::string method = "GET";
  // An absolute http or https URL with a host; anything else fails as a builder error.
  std::string url;
  // Sent exactly as given, in this order. Nothing else goes out beyond what HTTP itself needs
  // (Host, Content-Length, a form's Content-Type): no User-Agent, Accept or Expect.
  std::vector<Header> headers;
  Body body;
  bool follow_redirects = true;
  long max_redirects = 10;
  // False: a connection of its own, closed after this request.
  bool reuse_connection = true;
  std::chrono::milliseconds connect_timeout{10'000};
  // The request fails when no byte moves either way for this long. A stream that keeps
  // sending, however slowly, is never cut.
  std::chrono::milliseconds stall_timeout{60'000};
};

struct ResponseHead {
  int status = 0;
  std::string reason;           // as the server sent it (empty over HTTP/2)
  std::vector<Header> headers;  // in arrival order, names as sent
  std::string url;              // the URL that answered, after redirects
  // The first value of a header, matched without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

enum class FailureKind {
  builder,    // the request could not be built: bad URL, scheme or header; nothing was sent
  send,       // no response arrived: resolution, connection, TLS, time-out
  redirect,   // a redirect could not be followed
  body,       // the response head came, its body could not be read
  cancelled,  // the caller ended the request
};

struct Failure {
  FailureKind kind = FailureKind::send;
  std::string url;    // what the failure concerns; empty when no URL could be read
  std::string cause;  // libcurl's own words, for logs; never part of description()
  // The failure as the rest of the program words it: "builder error", "error sending request",
  // "error following redirect" (each with " for url (URL)" when the URL is known), "error
  // decoding response body", "request cancelled".
  std::string description() const;
};

// A value, or the failure that took its place.
template <class T>
class Fallible {
 public:
  Fallible(T value) : v_(std::in_place_index<0>, std::move(value)) {}            // NOLINT(google-explicit-constructor)
  Fallible(Failure failure) : v_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT(google-explicit-constructor)
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  const Failure& failure() const { return std::get<1>(v_); }

 private:
  std::variant<T, Failure> v_;
};

// A header name is an HTTP token; a value holds no control byte but tab (CR and LF above all:
// a value must never be able to start a header of its own).
bool valid_header_name(std::string_view name);
bool valid_header_value(std::string_view value);

// "OK", "Not Found", ...; empty for a code without a standard phrase.
std::string_view reason_phrase(int status);

// Checks a request before anything is sent: the URL is an absolute http(s) URL with a host
// (never guessed), every header name and value is sendable. Returns the builder failure, if any.
std::optional<Failure> check_request(const Request& request);

}  // namespace net
