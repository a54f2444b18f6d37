#include "url_check.h"

#include <net/url.h>

namespace net::detail {

UrlCheck check_url(std::string_view text) {
  UrlCheck r;
  // Parsed as browsers parse an absolute URL: "example.com/x" has no scheme and is refused,
  // never completed by guessing.
  auto url = parse_url(text);
  if (!url) {
    r.cause = "not an absolute URL";
    return r;
  }
  r.canonical = url->serialize();
  if (url->scheme != "http" && url->scheme != "https") {
    r.cause = "scheme is not http or https";
    return r;
  }
  r.ok = true;  // an http(s) URL always has a host
  return r;
}

}  // namespace net::detail
