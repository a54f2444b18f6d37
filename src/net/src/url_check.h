#pragma once
// The one place a request's URL is judged before libcurl sees it.
#include <string>
#include <string_view>

namespace net::detail {

struct UrlCheck {
  bool ok = false;
  std::string canonical;  // the URL as it will be requested; empty when it does not parse
  std::string cause;
};

// Accepts an absolute http or https URL with a host. A URL without a scheme is refused, never
// completed by guessing; any other scheme (file, ftp, ...) is refused with its canonical form.
UrlCheck check_url(std::string_view url);

}  // namespace net::detail
