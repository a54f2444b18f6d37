#include "url_check.h"

#include <curl/curl.h>

#include <memory>

namespace net::detail {

namespace {
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlText {
  char* text = nullptr;
  ~CurlText() { curl_free(text); }
};
}  // namespace

UrlCheck check_url(std::string_view url) {
  UrlCheck r;
  std::unique_ptr<CURLU, UrlDeleter> h(curl_url());
  const std::string text(url);
  // No CURLU_GUESS_SCHEME: "example.com/x" is not a URL. Other schemes parse, so that their
  // refusal can name the URL.
  if (curl_url_set(h.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    r.cause = "not an absolute URL";
    return r;
  }
  CurlText full;
  if (curl_url_get(h.get(), CURLUPART_URL, &full.text, 0) == CURLUE_OK && full.text) r.canonical = full.text;
  CurlText scheme;
  curl_url_get(h.get(), CURLUPART_SCHEME, &scheme.text, 0);
  const std::string_view s = scheme.text ? scheme.text : "";
  if (s != "http" && s != "https") {
    r.cause = "scheme is not http or https";
    return r;
  }
  CurlText host;
  if (curl_url_get(h.get(), CURLUPART_HOST, &host.text, 0) != CURLUE_OK || !host.text || !*host.text) {
    r.cause = "URL has no host";
    return r;
  }
  r.ok = true;
  return r;
}

}  // namespace net::detail
