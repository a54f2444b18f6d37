// Kept in its own file: Xlib's macros (None, Status, Bool ...) must not reach other code.
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cstdint>

namespace shell::gtk {

std::uint64_t x11_window_id(GdkWindow* window) {
#ifdef GDK_WINDOWING_X11
  if (window && GDK_IS_X11_WINDOW(window)) return static_cast<std::uint64_t>(gdk_x11_window_get_xid(window));
#endif
  (void)window;
  return 0;
}

}  // namespace shell::gtk
