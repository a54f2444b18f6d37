// The X11 display layer: monitors, work areas, the cursor and panel hints on a connection of its own.
#include <window/x11_display.h>
#include <window_x11/x11_support.h>

#include <base/log.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace tavelin::window {
namespace {

// Right and bottom edges are summed as long so that a large x plus width is not cut to int.
// Monitor {1920,0,1920,1080} with area {0,27,3840,1053} gives {1920,27,1920,1053}. Rectangles that
// merely touch have r == l and count as not overlapping.
shell::Rect intersect(const shell::Rect& a, const shell::Rect& b) {
  int l = std::max(a.x, b.x), t = std::max(a.y, b.y);
  long r = std::min<long>(long(a.x) + a.width, long(b.x) + b.width);
  long btm = std::min<long>(long(a.y) + a.height, long(b.y) + b.height);
  if (r <= l || btm <= t) return {};
  return {l, t, int(r - l), int(btm - t)};
}

// GDK on X11 scales by GDK_SCALE only; without it a logical pixel is a physical one.
double gdk_scale() {
  const char* s = std::getenv("GDK_SCALE");
  if (!s) return 1.0;
  // atoi yields 0 for text that is no number, so "abc", "0" and "-1" all end as 1.0, and "1.5" is
  // read as 1.
  int v = std::atoi(s);
  return v >= 1 ? double(v) : 1.0;
}

// Construction cannot fail: without a connection, dpy_ stays null and the public methods return
// the stored open_error_. The mutex also keeps to one ErrorTrap at a time, which matters because
// traps are kept per connection and a second one would reset the first.
class X11Display final : public Display {
 public:
  X11Display() {
    auto d = x11::open_display();
    if (d) dpy_ = std::move(d).value();
    else open_error_ = d.message();
  }

  base::Result<std::vector<Monitor>> monitors() override {
    std::lock_guard lock(mu_);
    if (!dpy_) return base::Error{open_error_};
    ::Display* d = dpy_.get();
    Window root = DefaultRootWindow(d);
    std::vector<Monitor> out;
    int major = 0, minor = 0;
    // XRRGetMonitors needs RandR 1.5. On an older server, or when the list comes back empty, the
    // whole screen is reported below as one primary monitor.
    if (XRRQueryVersion(d, &major, &minor) && (major > 1 || (major == 1 && minor >= 5))) {
      int n = 0;
      XRRMonitorInfo* info = XRRGetMonitors(d, root, True, &n);
      for (int i = 0; info && i < n; ++i) {
        Monitor m;
        m.name = x11::atom_name(d, info[i].name);
        m.bounds = {info[i].x, info[i].y, info[i].width, info[i].height};
        m.primary = info[i].primary != 0;
        out.push_back(std::move(m));
      }
      if (info) XRRFreeMonitors(info);
    }
    if (out.empty()) {
      Monitor m;
      m.name = "screen";
      m.bounds = {0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
      m.primary = true;
      out.push_back(std::move(m));
    }
    // The work area is one rectangle for the whole desktop, so it is read once and clipped to each
    // monitor. A monitor it does not reach keeps its full bounds.
    auto wa = work_area_locked();
    double scale = gdk_scale();
    for (auto& m : out) {
      m.scale = scale;
      m.work_area = m.bounds;
      if (wa) {
        auto clipped = intersect(m.bounds, *wa);
        if (clipped.width > 0 && clipped.height > 0) m.work_area = clipped;
      }
    }
    return out;
  }

  base::Result<PointF> cursor_position() override {
    std::lock_guard lock(mu_);
    if (!dpy_) return base::Error{open_error_};
    ::Display* d = dpy_.get();
    Window root_ret = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &root_ret, &child, &rx, &ry, &wx, &wy, &mask))
      return base::err("the pointer is on another screen");
    // Root window pixels, not divided by the GDK scale.
    return PointF{double(rx), double(ry)};
  }

  base::Result<void> make_panel(std::uint64_t native_id) override {
    std::lock_guard lock(mu_);
    if (!dpy_) return base::Error{open_error_};
    if (native_id == 0) return base::err("the window has no X11 id");
    ::Display* d = dpy_.get();
    Window w = static_cast<Window>(native_id);
    Window root = DefaultRootWindow(d);
    // Opened before the first request that names the window, because the id comes from the caller
    // and may be stale. Declared after the lock, so its destructor still syncs and removes the
    // trap while mu_ is held.
    x11::ErrorTrap trap(d);

    XWindowAttributes attrs{};
    // An iconified or otherwise hidden window can be mapped yet not viewable, so the test is
    // against IsUnmapped and not for IsViewable.
    bool mapped = XGetWindowAttributes(d, w, &attrs) && attrs.map_state != IsUnmapped;
    // Settles whether the window exists before anything is changed. The trap keeps its first
    // error, so passing here means that a later failure comes from the hints.
    if (trap.sync() != 0) return base::err("no such window: ", trap.text());

    Atom state = atom("_NET_WM_STATE");
    Atom wanted[] = {atom("_NET_WM_STATE_ABOVE"), atom("_NET_WM_STATE_STICKY"), atom("_NET_WM_STATE_SKIP_TASKBAR"),
                     atom("_NET_WM_STATE_SKIP_PAGER")};
    // One state message has room for two atoms, so the four go out as above with sticky, then
    // skip-taskbar with skip-pager.
    if (mapped) {
      // A mapped window asks the window manager; the property is the manager's to write.
      for (std::size_t i = 0; i < std::size(wanted); i += 2)
        send_message(w, state, {1 /* _NET_WM_STATE_ADD */, long(wanted[i]), long(wanted[i + 1]), 1, 0});
      send_message(w, atom("_NET_WM_DESKTOP"), {long(0xFFFFFFFF), 1, 0, 0, 0});
    } else {
      // Before mapping, no manager is looking after the state yet, so the property is written
      // directly and read when the window is mapped.
      add_atoms(w, state, wanted, std::size(wanted));
    }
    // All 32 bits set means every desktop. Xlib takes format 32 data as an array of long, even
    // where long has 64 bits, so this must not become a 32-bit type.
    long all = long(0xFFFFFFFF);
    XChangeProperty(d, w, atom("_NET_WM_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&all), 1);
    // Motif hints: flags = decorations, decorations = none.
    long motif[5] = {2, 0, 0, 0, 0};
    Atom motif_atom = atom("_MOTIF_WM_HINTS");
    XChangeProperty(d, w, motif_atom, motif_atom, 32, PropModeReplace, reinterpret_cast<unsigned char*>(motif), 5);
    // A user time of zero tells the window manager not to focus the window when it is mapped.
    long zero = 0;
    XChangeProperty(d, w, atom("_NET_WM_USER_TIME"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&zero), 1);
    (void)root;
    // Catches what the X server refuses. A window manager that ignores the messages causes no X
    // error, so success does not prove that the hints took effect.
    if (trap.sync() != 0) return base::err("panel hints refused: ", trap.text());
    XFlush(d);
    return {};
  }

 private:
  Atom atom(const char* name) { return XInternAtom(dpy_.get(), name, False); }

  // Takes at most five values, the size of data.l; the zeroed event covers any left out. It goes
  // to the root window with the two substructure masks because that is where a window manager
  // listens.
  void send_message(Window w, Atom type, std::initializer_list<long> data) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    int i = 0;
    for (long v : data) ev.xclient.data.l[i++] = v;
    XSendEvent(dpy_.get(), DefaultRootWindow(dpy_.get()), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &ev);
  }

  // Replaces the property with its old atoms plus those not yet in it, so states set earlier
  // survive and a second call adds no duplicates.
  void add_atoms(Window w, Atom prop, const Atom* atoms, std::size_t n) {
    std::vector<Atom> have;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_.get(), w, prop, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
      if (format == 32) have.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
      XFree(data);
    }
    for (std::size_t i = 0; i < n; ++i)
      if (std::find(have.begin(), have.end(), atoms[i]) == have.end()) have.push_back(atoms[i]);
    XChangeProperty(dpy_.get(), w, prop, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(have.data()),
                    int(have.size()));
  }

  // _NET_WORKAREA of the current desktop, when a window manager publishes one.
  std::optional<shell::Rect> work_area_locked() {
    ::Display* d = dpy_.get();
    Window root = DefaultRootWindow(d);
    // Desktop 0 is assumed when the current one is not published.
    long desktop = 0;
    {
      Atom type = 0;
      int format = 0;
      unsigned long n = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d, root, atom("_NET_CURRENT_DESKTOP"), 0, 1, False, XA_CARDINAL, &type, &format, &n,
                             &after, &data) == Success &&
          data) {
        if (n == 1 && format == 32) desktop = reinterpret_cast<long*>(data)[0];
        XFree(data);
      }
    }
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<shell::Rect> out;
    if (XGetWindowProperty(d, root, atom("_NET_WORKAREA"), 0, 4 * 64, False, XA_CARDINAL, &type, &format, &n, &after,
                           &data) == Success &&
        data) {
      auto* v = reinterpret_cast<long*>(data);
      // Four values per desktop: desktop 2 starts at index 8 and needs n >= 12. With fewer values
      // the first rectangle serves instead.
      unsigned long base = static_cast<unsigned long>(desktop) * 4;
      if (format == 32 && n >= base + 4)
        out = shell::Rect{int(v[base]), int(v[base + 1]), int(v[base + 2]), int(v[base + 3])};
      else if (format == 32 && n >= 4) out = shell::Rect{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
      XFree(data);
    }
    return out;
  }

  std::mutex mu_;
  x11::DisplayPtr dpy_;
  std::string open_error_;
};

}  // namespace

// Returns an object even when no display could be opened; the caller learns of that from the first
// method it calls.
std::shared_ptr<Display> make_x11_display() { return std::make_shared<X11Display>(); }

}  // namespace tavelin::window
