#pragma once
// Where a window's frames may go and what the program takes from them, decided from addresses
// alone. Free of GTK and WebKit headers, so the decisions are testable without a display.
#include <span>
#include <string>
#include <string_view>

namespace shell::gtk {

// True when `uri` is at `origin` ("scheme://host[:port]"): the origin itself, or an address
// below it (a path, a query or a fragment follows). "https://a.test.evil" is not at
// "https://a.test".
bool at_origin(std::string_view uri, std::string_view origin);

enum class Navigation { allow, download, refuse };

// What a navigation to `uri`, in the window's page or in any of its frames, may do. The program's
// own pages, empty pages (about:blank, a frame's srcdoc) and the addresses of `frame_sources`
// (origins a page may frame) load; the program's own bytes (a blob: address the page made) are
// saved as a download; anything else is refused, data: addresses included: a frame could
// otherwise save what it likes into the user's downloads.
Navigation navigation_verdict(std::string_view uri, std::string_view origin,
                              std::span<const std::string> frame_sources);

// Whether a document arriving from `uri` may be shown. The window's own page (`main_frame`) is
// only ever one of the program's; a frame never holds one of the program's pages, so that no
// frame has the program's origin through them.
bool document_allowed(std::string_view uri, bool main_frame, std::string_view origin);

}  // namespace shell::gtk
