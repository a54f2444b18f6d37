// Kept in its own file: Xlib's macros (None, Status, Bool ...) must not reach other code.
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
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

void x11_set_cardinal(GdkWindow* window, const char* name, unsigned long value) {
#ifdef GDK_WINDOWING_X11
  if (!window || !GDK_IS_X11_WINDOW(window)) return;
  GdkDisplay* display = gdk_window_get_display(window);
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  const Atom atom = gdk_x11_get_xatom_by_name_for_display(display, name);
  // Format 32 properties are arrays of long, whatever the size of long.
  const long data = static_cast<long>(value);
  XChangeProperty(x, gdk_x11_window_get_xid(window), atom, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&data), 1);
  XFlush(x);
#else
  (void)window;
  (void)name;
  (void)value;
#endif
}

}  // namespace shell::gtk
