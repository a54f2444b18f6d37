// Finding our own GTK toplevel by its X11 window id, kept apart from the rest: Xlib's macros
// clash with ordinary names.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdint>

namespace plugins::detail {

GtkWindow* toplevel_with_xid(std::uint64_t xid) {
  if (xid == 0) return nullptr;
  GtkWindow* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l && !found; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    GdkWindow* gw = gtk_widget_get_window(w);
    if (gw && GDK_IS_X11_WINDOW(gw) && static_cast<std::uint64_t>(gdk_x11_window_get_xid(gw)) == xid)
      found = GTK_WINDOW(w);
  }
  g_list_free(all);
  return found;
}

}  // namespace plugins::detail
