/*
 * Every verdict rests on at_origin, a plain text comparison that keeps no state and parses no
 * address.
 */
#include "page_policy.h"

#include <algorithm>

namespace shell::gtk {

bool at_origin(std::string_view uri, std::string_view origin) {
  if (origin.empty() || !uri.starts_with(origin)) return false;
  if (uri.size() == origin.size()) return true;
  const char next = uri[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

Navigation navigation_verdict(std::string_view uri, std::string_view origin,
                              std::span<const std::string> frame_sources) {
  if (at_origin(uri, origin) || uri == "about:blank" || uri == "about:srcdoc") return Navigation::allow;
  if (std::any_of(frame_sources.begin(), frame_sources.end(),
                  [&](const std::string& source) { return at_origin(uri, source); }))
    return Navigation::allow;
  // A blob: address names the origin that made it: "blob:scheme://localhost/<id>".
  constexpr std::string_view kBlob = "blob:";
  if (uri.starts_with(kBlob) && at_origin(uri.substr(kBlob.size()), origin)) return Navigation::download;
  return Navigation::refuse;
}

bool document_allowed(std::string_view uri, bool main_frame, std::string_view origin) {
  // The two must agree: at the origin for the main frame, elsewhere for a sub-frame. An empty
  // origin therefore fails every main-frame document.
  return at_origin(uri, origin) == main_frame;
}

}  // namespace shell::gtk
