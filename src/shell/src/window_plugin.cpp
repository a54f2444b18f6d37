// The built-in `window` plugin: what a page may ask of its own window (its size, position and
// scale, a window-manager move or resize), the drag regions, and the window's resize and
// drag-end events.
#include "builtin_plugins.h"

#include <shell/app.h>

#include <cmath>
#include <optional>

namespace shell::detail {

using base::Json;

namespace {

constexpr std::string_view kEdges[] = {"North", "South", "East", "West", "NorthEast", "NorthWest", "SouthEast", "SouthWest"};

// Pressing the left button on an element that carries the drag attribute (any value but "false")
// and moving a few pixels starts a window-manager move, so a click or a double click on such an
// element stays an ordinary click. Controls inside a drag region keep their clicks; a control
// that is itself the region (a drag handle button) drags.
std::string drag_region_script(const std::string& global, const std::string& attribute) {
  return R"JS(;(function () {
  var bridge = window[)JS" + base::Json(global).dump() + R"JS(];
  var ATTR = )JS" + base::Json(attribute).dump() + R"JS(;
  if (!bridge) return;
  var CONTROLS = 'a[href],button,input,select,textarea,[contenteditable=""],[contenteditable="true"],' +
                 '[role="button"],[role="link"],[role="slider"],[role="textbox"],[role="menuitem"]';
  var press = null;
  function regionOf(target) {
    var el = target instanceof Element ? target : (target && target.parentElement) || null;
    if (!el) return null;
    var region = el.closest('[' + ATTR + ']');
    if (!region || region.getAttribute(ATTR) === 'false') return null;
    var control = el.closest(CONTROLS);
    if (control && control !== region && region.contains(control)) return null;
    return region;
  }
  addEventListener('mousedown', function (e) {
    press = e.button === 0 && regionOf(e.target) ? { x: e.screenX, y: e.screenY } : null;
  }, true);
  addEventListener('mousemove', function (e) {
    if (!press) return;
    if ((e.buttons & 1) === 0) { press = null; return; }
    if (Math.abs(e.screenX - press.x) < 3 && Math.abs(e.screenY - press.y) < 3) return;
    var at = press;
    press = null;
    Promise.resolve(bridge.invoke('plugin:window|start_dragging', { x: at.x, y: at.y })).catch(function () {});
  }, true);
  addEventListener('mouseup', function () { press = null; }, true);
})();
)JS";
}

Json size_json(Size s) { return Json{{"width", s.width}, {"height", s.height}}; }

class WindowPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "window"; }

  base::Result<void> setup(App& app) override {
    script_ = drag_region_script(app.context().bridge_global, "data-" + app.context().scheme + "-drag-region");
    return {};
  }
  std::string init_script() const override { return script_; }

  void window_created(App& app, Window& window) override {
    const std::string label = window.label();
    App* a = &app;
    window.on_resized([a, label](Size physical, double scale) {
      a->emit_to(label, "window-resized",
                 Json{{"label", label}, {"width", physical.width}, {"height", physical.height}, {"scaleFactor", scale}});
    });
    window.on_move_drag_ended([a, label](Position outer) {
      a->emit_to(label, "window-move-ended", Json{{"label", label}, {"x", outer.x}, {"y", outer.y}});
    });
  }

  void handle(App&, std::string_view command, Invocation inv) override {
    if (!inv.window) return inv.reply.reject("window commands need a calling window");
    const Json& args = inv.args();
    // A page reaches its own window only; naming it is allowed, naming another is not.
    if (auto it = args.find("label"); it != args.end() && !it->is_null()) {
      if (!it->is_string())
        return inv.reply.reject("invalid args `label` for command `" + inv.command + "`: expected a window label");
      if (it->get_ref<const std::string&>() != inv.window->label())
        return inv.reply.reject("a page may only reach its own window, not \"" + it->get<std::string>() + "\"");
    }
    Window& w = *inv.window;
    auto answer = [&](auto result, auto to_json) {
      if (result) inv.reply.resolve(to_json(*result));
      else inv.reply.reject(result.message());
    };
    if (command == "inner_size") return answer(w.inner_size(), size_json);
    if (command == "outer_size") return answer(w.outer_size(), size_json);
    if (command == "outer_position")
      return answer(w.outer_position(), [](Position p) { return Json{{"x", p.x}, {"y", p.y}}; });
    if (command == "scale_factor") return answer(w.scale_factor(), [](double s) { return Json(s); });
    if (command == "is_visible") return answer(w.is_visible(), [](bool b) { return Json(b); });
    if (command == "is_focused") return answer(w.is_focused(), [](bool b) { return Json(b); });
    if (command == "start_dragging") {
      // Where the button went down (screen pixels), when the page says.
      std::optional<Position> at;
      auto x = args.find("x"), y = args.find("y");
      if (x != args.end() && y != args.end() && x->is_number() && y->is_number() &&
          std::isfinite(x->get<double>()) && std::isfinite(y->get<double>()) && std::abs(x->get<double>()) < 1e6 &&
          std::abs(y->get<double>()) < 1e6)
        at = Position{static_cast<int>(std::lround(x->get<double>())), static_cast<int>(std::lround(y->get<double>()))};
      auto r = w.start_move_drag(at);
      return r ? inv.reply.resolve(nullptr) : inv.reply.reject("Failed to start dragging: " + r.message());
    }
    if (command == "start_resize_dragging") {
      auto it = args.find("value");
      std::optional<ResizeEdge> edge;
      if (it != args.end() && it->is_string()) {
        for (std::size_t i = 0; i < std::size(kEdges); ++i)
          if (it->get_ref<const std::string&>() == kEdges[i]) edge = static_cast<ResizeEdge>(i);
      }
      if (!edge)
        return inv.reply.reject("invalid args `value` for command `" + inv.command +
                                "`: expected one of North, South, East, West, NorthEast, NorthWest, SouthEast, SouthWest");
      auto r = w.start_resize_drag(*edge);
      return r ? inv.reply.resolve(nullptr) : inv.reply.reject("Failed to start resizing: " + r.message());
    }
    inv.reply.reject(unknown_plugin_command(name(), command));
  }

 private:
  std::string script_;
};

}  // namespace

std::unique_ptr<Plugin> make_window_plugin() { return std::make_unique<WindowPlugin>(); }

}  // namespace shell::detail
