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

constexpr std::string_view kEdges[] = {"North",     "South",     "East",      "West",
                                       "NorthEast", "NorthWest", "SouthEast", "SouthWest"};

// Pressing the left button on an element that carries the drag attribute (any value but "false")
// and moving a few pixels starts a window-manager move, so a click or a double click on such an
// element stays an ordinary click. Controls inside a drag region keep their clicks; a control
// that is itself the region (a drag handle button) drags.
std::string drag_region_script(const std::string& global, const std::string& attribute) {
  return R"JS(;(function () {
  var bridge = window[)JS" +
         base::Json(global).dump() + R"JS(];
  var ATTR = )JS" +
         base::Json(attribute).dump() + R"JS(;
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

// The window a call may reach: the calling page's own. Naming it is allowed, naming another is not.
struct OwnWindow {
  using type = Window*;
  base::Result<Window*> read(Invocation& inv, std::string_view command) const {
    if (!inv.window) return base::err("window commands need a calling window");
    const Json& args = inv.args();
    if (auto it = args.find("label"); it != args.end() && !it->is_null()) {
      if (!it->is_string()) return base::Error{invalid_args_text("label", command, "expected a window label")};
      if (it->get_ref<const std::string&>() != inv.window->label())
        return base::err("a page may only reach its own window, not \"", it->get_ref<const std::string&>(), "\"");
    }
    return inv.window.get();
  }
};

struct Edge {
  ResizeEdge edge = ResizeEdge::north;
};

// Where the button went down (screen pixels), when the page says; anything else is no point.
std::optional<Position> press_point(const std::optional<Json>& x, const std::optional<Json>& y) {
  if (!x || !y || !x->is_number() || !y->is_number()) return std::nullopt;
  const double px = x->get<double>(), py = y->get<double>();
  if (!std::isfinite(px) || !std::isfinite(py) || std::abs(px) >= 1e6 || std::abs(py) >= 1e6) return std::nullopt;
  return Position{static_cast<int>(std::lround(px)), static_cast<int>(std::lround(py))};
}

// The body of a getter row: the window's value as JSON.
template <class Get, class ToJson>
auto getter(Get get, ToJson to_json) {
  return [get, to_json](CommandContext&, Window* w) -> base::Result<Json> {
    auto value = get(*w);
    if (!value) return value.error();
    return to_json(*value);
  };
}

}  // namespace
}  // namespace shell::detail

namespace shell {
template <>
struct WireReader<detail::Edge> {
  static base::Result<detail::Edge> read(const Json& v) {
    if (v.is_string()) {
      for (std::size_t i = 0; i < std::size(detail::kEdges); ++i)
        if (v.get_ref<const std::string&>() == detail::kEdges[i]) return detail::Edge{static_cast<ResizeEdge>(i)};
    }
    return base::err("expected one of North, South, East, West, NorthEast, NorthWest, SouthEast, SouthWest");
  }
};
}  // namespace shell

namespace shell::detail {
namespace {

class WindowPlugin final : public Plugin {
 public:
  WindowPlugin() {
    commands_.add_sync("inner_size", OwnWindow{}, getter([](Window& w) { return w.inner_size(); }, size_json));
    commands_.add_sync("outer_size", OwnWindow{}, getter([](Window& w) { return w.outer_size(); }, size_json));
    commands_.add_sync("outer_position", OwnWindow{},
                       getter([](Window& w) { return w.outer_position(); },
                              [](Position p) {
                                return Json{{"x", p.x}, {"y", p.y}};
                              }));
    commands_.add_sync("scale_factor", OwnWindow{},
                       getter([](Window& w) { return w.scale_factor(); }, [](double s) { return Json(s); }));
    commands_.add_sync("is_visible", OwnWindow{},
                       getter([](Window& w) { return w.is_visible(); }, [](bool b) { return Json(b); }));
    commands_.add_sync("is_focused", OwnWindow{},
                       getter([](Window& w) { return w.is_focused(); }, [](bool b) { return Json(b); }));
    commands_.add_sync("start_dragging", OwnWindow{}, opt<Json>("x"), opt<Json>("y"),
                       [](CommandContext&, Window* w, std::optional<Json> x,
                          std::optional<Json> y) -> base::Result<void> {
                         auto r = w->start_move_drag(press_point(x, y));
                         if (!r) return base::err("Failed to start dragging: ", r.message());
                         return {};
                       });
    commands_.add_sync("start_resize_dragging", OwnWindow{}, arg<Edge>("value"),
                       [](CommandContext&, Window* w, Edge edge) -> base::Result<void> {
                         auto r = w->start_resize_drag(edge.edge);
                         if (!r) return base::err("Failed to start resizing: ", r.message());
                         return {};
                       });
  }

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
      a->emit_to(
          label, "window-resized",
          Json{{"label", label}, {"width", physical.width}, {"height", physical.height}, {"scaleFactor", scale}});
    });
    window.on_move_drag_ended([a, label](Position outer) {
      a->emit_to(label, "window-move-ended", Json{{"label", label}, {"x", outer.x}, {"y", outer.y}});
    });
  }

 private:
  std::string script_;
};

}  // namespace

std::unique_ptr<Plugin> make_window_plugin() { return std::make_unique<WindowPlugin>(); }

}  // namespace shell::detail
