// Window-manager moves and resizes begun from a page, the end of a move (which the page itself
// may never see: the window manager takes the pointer, and the button's release goes to it),
// and the window's size changes.
#include <base/log.h>

#include <cstdlib>

#include "gtk_internal.h"

namespace shell::gtk {

namespace {
constexpr std::string_view kModule = "shell::gtk";
// The button is looked at this often while a move lasts; a move is given up on after an hour.
constexpr guint kPollMs = 20;
constexpr int kMaxPolls = 60 * 60 * 1000 / static_cast<int>(kPollMs);
constexpr int kMaxPressDistance = 200;

using Weak = std::weak_ptr<GtkWindowImpl>;

struct Pointer {
  int x = 0;
  int y = 0;  // on the root window, in GDK's (logical) pixels
  bool left_down = false;
};

Pointer pointer_of(GtkWidget* widget) {
  Pointer p;
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkDevice* device = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(widget));
  GdkModifierType mask{};
  if (device && root) gdk_window_get_device_position(root, device, &p.x, &p.y, &mask);
  p.left_down = (mask & GDK_BUTTON1_MASK) != 0;
  return p;
}

GdkWindowEdge gdk_edge(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::north: return GDK_WINDOW_EDGE_NORTH;
    case ResizeEdge::south: return GDK_WINDOW_EDGE_SOUTH;
    case ResizeEdge::east: return GDK_WINDOW_EDGE_EAST;
    case ResizeEdge::west: return GDK_WINDOW_EDGE_WEST;
    case ResizeEdge::north_east: return GDK_WINDOW_EDGE_NORTH_EAST;
    case ResizeEdge::north_west: return GDK_WINDOW_EDGE_NORTH_WEST;
    case ResizeEdge::south_east: return GDK_WINDOW_EDGE_SOUTH_EAST;
    case ResizeEdge::south_west: return GDK_WINDOW_EDGE_SOUTH_WEST;
  }
  return GDK_WINDOW_EDGE_SOUTH_EAST;
}
}  // namespace

base::Result<void> GtkWindowImpl::start_move_drag_impl(std::optional<Position> pressed_at) {
  return gate([this, pressed_at]() -> base::Result<void> {
    Pointer p = pointer_of(window_);
    if (!p.left_down) return base::err("the left mouse button is not pressed");
    // The drag starts from the press when that was near: the window manager keeps the window's
    // offset from that point. A far-off point (the page's idea of the screen is off) is ignored.
    if (pressed_at && std::abs(pressed_at->x - p.x) <= kMaxPressDistance &&
        std::abs(pressed_at->y - p.y) <= kMaxPressDistance) {
      p.x = pressed_at->x;
      p.y = pressed_at->y;
    }
    // GDK lets go of the web view's pointer grab and hands the move to the window manager (or
    // moves the window itself when there is none).
    gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, p.x, p.y, GDK_CURRENT_TIME);
    watch_move_drag();
    return {};
  });
}

base::Result<void> GtkWindowImpl::start_resize_drag_impl(ResizeEdge edge) {
  return gate([this, edge]() -> base::Result<void> {
    const Pointer p = pointer_of(window_);
    if (!p.left_down) return base::err("the left mouse button is not pressed");
    gtk_window_begin_resize_drag(GTK_WINDOW(window_), gdk_edge(edge), 1, p.x, p.y, GDK_CURRENT_TIME);
    return {};
  });
}

void GtkWindowImpl::watch_move_drag() {
  drag_polls_ = 0;
  drag_released_ = false;
  if (drag_watch_) return;
  drag_watch_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kPollMs,
      [](gpointer data) -> gboolean {
        auto w = static_cast<Weak*>(data)->lock();
        return w && w->poll_move_drag() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      new Weak(weak_from_this()), [](gpointer data) { delete static_cast<Weak*>(data); });
}

bool GtkWindowImpl::poll_move_drag() {
  if (destroyed_ || !window_) {
    drag_watch_ = 0;
    return false;
  }
  if (!drag_released_) {
    if (pointer_of(window_).left_down && ++drag_polls_ < kMaxPolls) return true;
    // One more turn: the window manager places the window when it sees the release, which may
    // come just after we saw the button go up.
    drag_released_ = true;
    return true;
  }
  drag_watch_ = 0;
  auto where = outer_position();
  base::log::debug(kModule, "move drag ended", {{"window", config_.label}});
  if (where) notify_move_drag_ended(*where);
  return false;
}

void GtkWindowImpl::handle_size_changed() {
  if (destroyed_ || !window_) return;
  const int scale = std::max(1, gtk_widget_get_scale_factor(window_));
  int w = 0, h = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
  notify_resized(Size{static_cast<std::uint32_t>(w * scale), static_cast<std::uint32_t>(h * scale)},
                 static_cast<double>(scale));
}

}  // namespace shell::gtk
