/*
 * Holds the rules for what may be sent and the words for what came back. check_request is the gate
 * a request passes before a transfer is built: it tests the URL, then the headers, then the
 * method, and returns the first fault as a builder failure, or nothing when the request may go.
 * The rest reads header names without regard to case, turns a Failure into the text a caller sees,
 * and maps status codes to their standard phrases.
 */
#include <net/request.h>

#include "url_check.h"

#include <algorithm>
#include <cctype>

namespace net {

namespace {
bool iequals(std::string_view a, std::string_view b) {
  // The size test comes first because std::equal reads as many characters from `b` as `a` has. The
  // casts matter too: std::tolower is undefined for a negative char.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

// When a name is repeated, the first value in arrival order is returned and the others are not
// joined to it. An empty value is still a value, distinct from nullopt.
std::optional<std::string> ResponseHead::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (iequals(h.name, name)) return h.value;
  }
  return std::nullopt;
}

std::string Failure::description() const {
  std::string text;
  switch (kind) {
    case FailureKind::builder: text = "builder error"; break;
    case FailureKind::send: text = "error sending request"; break;
    case FailureKind::redirect: text = "error following redirect"; break;
    // Body and cancelled failures return here without the URL, even when one is set; the kinds
    // above fall through to have it added. A send failure with url "u" reads "error sending
    // request for url (u)".
    case FailureKind::body: return "error decoding response body";
    case FailureKind::cancelled: return "request cancelled";
  }
  if (!url.empty()) text += " for url (" + url + ")";
  return text;
}

bool valid_header_name(std::string_view name) {
  if (name.empty()) return false;
  // RFC 9110 token characters.
  return std::all_of(name.begin(), name.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c)) return true;
    // The set leaves out space, colon and the control characters, any of which would end or split
    // the name on the wire.
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

// Refuses control characters other than tab, and DEL. Since CR and LF are among them, a value
// cannot end its line and begin another header. An empty value passes, and so do bytes from 0x80
// up.
bool valid_header_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return (c < 0x20 && c != '\t') || c == 0x7f;
  });
}

// The views point at string literals, so they stay valid for the whole run. An unlisted code gives
// an empty view.
std::string_view reason_phrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Content";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return {};
  }
}

std::optional<Failure> check_request(const Request& request) {
  auto url = detail::check_url(request.url);
  // The failure carries the canonical form of the URL, not the text the caller passed.
  if (!url.ok) return Failure{FailureKind::builder, url.canonical, url.cause};
  for (const auto& h : request.headers) {
    if (!valid_header_name(h.name) || !valid_header_value(h.value)) {
      // As the builder would report it: the header is at fault, not the URL.
      return Failure{FailureKind::builder, {}, "header " + h.name + " cannot be sent"};
    }
  }
  // A method is a token like a header name, so the same test serves: an empty method or one with a
  // space, such as "GET x", is refused.
  if (!valid_header_name(request.method)) return Failure{FailureKind::builder, url.canonical, "bad method"};
  return std::nullopt;
}

}  // namespace net
