// Watches one X window and prints, as they happen, each change of its input shape and of its
// size, and every mouse-button press anywhere on the display (as the X server delivers it, before
// any window sees it), stamped with the wall clock (microseconds since the Unix epoch):
//   <us> shape <x>,<y>,<w>,<h>;...
//   <us> size <width> <height>
//   <us> press <button>
// The first lines give the state at start. Ends when its input closes (the caller is done).
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
long long now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void print_shape(Display* d, ::Window w, long long at) {
  int n = 0, order = 0;
  XRectangle* r = XShapeGetRectangles(d, w, ShapeInput, &n, &order);
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i) out += ';';
    out += std::to_string(r[i].x) + ',' + std::to_string(r[i].y) + ',' + std::to_string(r[i].width) + ',' +
           std::to_string(r[i].height);
  }
  if (r) XFree(r);
  std::printf("%lld shape %s\n", at, out.c_str());
}

void print_size(Display* d, ::Window w, long long at) {
  XWindowAttributes a;
  if (XGetWindowAttributes(d, w, &a)) std::printf("%lld size %d %d\n", at, a.width, a.height);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x_watch WINDOW_ID\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "x_watch: cannot open the display\n");
    return 1;
  }
  int shape_event = 0, shape_error = 0;
  if (!XShapeQueryExtension(d, &shape_event, &shape_error)) {
    std::fprintf(stderr, "x_watch: no SHAPE extension\n");
    return 1;
  }
  int xi_opcode = 0, xi_event = 0, xi_error = 0;
  if (!XQueryExtension(d, "XInputExtension", &xi_opcode, &xi_event, &xi_error)) {
    std::fprintf(stderr, "x_watch: no XInput extension\n");
    return 1;
  }
  int major = 2, minor = 0;
  if (XIQueryVersion(d, &major, &minor) != Success) {
    std::fprintf(stderr, "x_watch: XInput 2 is not available\n");
    return 1;
  }
  const auto w = static_cast<::Window>(std::strtoul(argv[1], nullptr, 0));
  // Raw presses come to every client that asks, whichever window is under the pointer.
  unsigned char mask_bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(mask_bits, XI_RawButtonPress);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof mask_bits), mask_bits};
  XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
  XShapeSelectInput(d, w, ShapeNotifyMask);
  XSelectInput(d, w, StructureNotifyMask);
  XSync(d, False);
  const long long start = now_us();
  print_shape(d, w, start);
  print_size(d, w, start);
  std::printf("ready\n");
  std::fflush(stdout);

  pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  for (;;) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      const long long at = now_us();
      if (e.type == GenericEvent && e.xcookie.extension == xi_opcode && XGetEventData(d, &e.xcookie)) {
        if (e.xcookie.evtype == XI_RawButtonPress)
          std::printf("%lld press %d\n", at, static_cast<XIRawEvent*>(e.xcookie.data)->detail);
        XFreeEventData(d, &e.xcookie);
      } else if (e.type == shape_event + ShapeNotify) {
        if (reinterpret_cast<XShapeEvent*>(&e)->kind == ShapeInput) print_shape(d, w, at);
      } else if (e.type == ConfigureNotify) {
        std::printf("%lld size %d %d\n", at, e.xconfigure.width, e.xconfigure.height);
      } else if (e.type == DestroyNotify) {
        std::fflush(stdout);
        return 0;
      }
    }
    std::fflush(stdout);
    if (poll(fds, 2, -1) < 0) break;
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char buf[64];
      if (read(STDIN_FILENO, buf, sizeof buf) <= 0) break;
    }
  }
  XCloseDisplay(d);
  return 0;
}
