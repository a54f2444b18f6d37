#include "gtk_internal.h"

#include <base/json_text.h>

namespace shell::gtk {

// Shortest round-trip floats (Json::dump's float writer is not always shortest).
std::string to_json_text(const base::Json& v) { return base::json_text(v); }

// bridge.js, embedded at build time: a function of the bridge's settings.
extern const std::string_view kBridgeSource;

std::string bridge_script(std::string_view global, std::string_view label, std::string_view handler_name,
                          std::string_view upload_url) {
  const base::Json settings = {{"global", global}, {"label", label}, {"upload", upload_url}, {"handler", handler_name}};
  std::string s(kBridgeSource);
  // The file ends with the function's closing parenthesis (and a line break); the call follows.
  s += "(" + to_json_text(settings) + ");\n";
  return s;
}

std::string deliver_script(std::string_view global, const std::string& event, const base::Json& payload) {
  return "(function (b) { if (b) b._deliver(" + to_json_text(event) + ", " + to_json_text(payload) + "); })(window[" +
         to_json_text(std::string(global)) + "]);";
}

}  // namespace shell::gtk
