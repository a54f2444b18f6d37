// The built-in `event` plugin: a page's events to the others and its listeners for theirs.
#include "builtin_plugins.h"

#include <shell/app.h>

namespace shell::detail {
namespace {

// A type of its own, so that the non-empty rule sits in its WireReader and the handlers need not
// repeat it.
struct EventName {
  std::string text;
};

// The page names a target window either by its label or as {kind, label}.
struct TargetLabel {
  std::string label;
};

}  // namespace
}  // namespace shell::detail

namespace shell {

// The WireReader specializations belong to namespace shell and must come before the first arg<>
// that uses them, which is why shell::detail is closed here and opened again below.
template <>
struct WireReader<detail::EventName> {
  static base::Result<detail::EventName> read(const Json& v) {
    if (!v.is_string() || v.get_ref<const std::string&>().empty()) return base::err("expected a non-empty event name");
    return detail::EventName{v.get<std::string>()};
  }
};

template <>
struct WireReader<detail::TargetLabel> {
  static base::Result<detail::TargetLabel> read(const Json& v) {
    if (v.is_string()) return detail::TargetLabel{v.get<std::string>()};
    if (v.is_object()) {
      // A missing or non-string `label` falls through to the error; `kind` is not looked at.
      auto it = v.find("label");
      if (it != v.end() && it->is_string()) return detail::TargetLabel{it->get<std::string>()};
    }
    return base::err("expected a window label");
  }
};

}  // namespace shell

namespace shell::detail {
namespace {

// Empty text stands for a call without a window. `listen` rules that case out first, `unlisten`
// passes it on.
std::string label_of(const CommandContext& c) { return c.window ? c.window->label() : std::string(); }

// The constructor registers each command with its argument descriptions and a lambda. The lambda's
// parameters follow the order of the descriptions, so change both together. Handlers return a
// result or base::err and do not reply themselves.
class EventPlugin final : public Plugin {
 public:
  EventPlugin() {
    commands_.add_sync("emit", arg<EventName>("event"), opt<Json>("payload"),
                       [](CommandContext& c, EventName event, std::optional<Json> payload) -> base::Result<void> {
                         // An absent payload is emitted as JSON null.
                         c.app->emit(event.text, payload.value_or(nullptr));
                         return {};
                       });
    commands_.add_sync("emit_to", arg<EventName>("event"), arg<TargetLabel>("target"), opt<Json>("payload"),
                       [](CommandContext& c, EventName event, TargetLabel target,
                          std::optional<Json> payload) -> base::Result<void> {
                         c.app->emit_to(target.label, event.text, payload.value_or(nullptr));
                         return {};
                       });
    commands_.add_sync("listen", arg<EventName>("event"), [](CommandContext& c, EventName event) -> base::Result<Json> {
      if (!c.window) return base::err("listen needs a calling window");
      // The result is the listener id, which the page hands back as `eventId` to stop listening.
      return Json(c.app->page_listen(label_of(c), event.text));
    });
    // The event name is a declared argument although the handler ignores it; the window label and
    // the id pick the listener.
    commands_.add_sync("unlisten", arg<EventName>("event"), arg<App::ListenerId>("eventId"),
                       [](CommandContext& c, EventName, App::ListenerId id) -> base::Result<void> {
                         // Unlistening twice is harmless: the page's unlisten function may run more than once.
                         c.app->page_unlisten_id(label_of(c), id);
                         return {};
                       });
  }
  std::string_view name() const override { return "event"; }
};

}  // namespace

std::unique_ptr<Plugin> make_event_plugin() { return std::make_unique<EventPlugin>(); }

}  // namespace shell::detail
