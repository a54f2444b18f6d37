#include "gtk_internal.h"

#include <base/json_text.h>

namespace shell::gtk {

// Shortest round-trip floats (Json::dump's float writer is not always shortest).
std::string to_json_text(const base::Json& v) { return base::json_text(v); }

// bridge.js and bridge_world.js, embedded at build time: functions of their settings.
extern const std::string_view kBridgeSource;
extern const std::string_view kBridgeWorldSource;

namespace {
// Each file ends with the function's closing parenthesis (and a line break); the call follows.
std::string called(std::string_view source, const base::Json& settings) {
  std::string s(source);
  s += "(" + to_json_text(settings) + ");\n";
  return s;
}
}  // namespace

std::string bridge_script(const BridgeSettings& b) {
  return called(kBridgeSource, {{"global", b.global},
                                {"label", b.label},
                                {"upload", b.upload_url},
                                {"download", b.reply_url},
                                {"origin", b.origin},
                                {"channel", b.channel}});
}

std::string bridge_world_script(const BridgeSettings& b) {
  return called(kBridgeWorldSource, {{"origin", b.origin}, {"handler", b.handler}, {"channel", b.channel}});
}

std::string deliver_script(std::string_view global, const std::string& event, const base::Json& payload) {
  return "(function (b) { if (b) b._deliver(" + to_json_text(event) + ", " + to_json_text(payload) + "); })(window[" +
         to_json_text(std::string(global)) + "]);";
}

}  // namespace shell::gtk
