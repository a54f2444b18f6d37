// Time from a hit-region change (the set_overlay_hit_regions command) to the new input shape on
// the X server, for a GTK overlay window: each round alternates between two region lists and
// polls the window's input shape on a connection of its own until it matches.
#include <shell/app.h>
#include <shell/gtk_backend.h>
#include <tavelin/command/table.h>
#include <window/commands.h>
#include <window/overlay_hit.h>
#include <window/x11_display.h>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {
using namespace tavelin;
using Clock = std::chrono::steady_clock;

// Asks the server on every call, so it sees what has taken effect there and not what the toolkit
// believes it has set. With no rectangles r may be null; n is then 0 and the result is empty.
std::vector<XRectangle> input_shape(Display* d, ::Window w) {
  int n = 0, order = 0;
  XRectangle* r = XShapeGetRectangles(d, w, ShapeInput, &n, &order);
  std::vector<XRectangle> out(r, r + n);
  if (r) XFree(r);
  return out;
}

// Compares without regard to order, as the server returns rectangles in an order of its own. The
// equal count rules out extra rectangles. Lists to compare must not overlap or touch, because the
// server may merge or split such rectangles.
bool matches(const std::vector<XRectangle>& got, const std::vector<window::HitRect>& want) {
  if (got.size() != want.size()) return false;
  for (std::size_t i = 0; i < want.size(); ++i) {
    bool found = std::any_of(got.begin(), got.end(), [&](const XRectangle& g) {
      return g.x == want[i].x && g.y == want[i].y && g.width == want[i].width && g.height == want[i].height;
    });
    if (!found) return false;
  }
  return true;
}
}  // namespace

int main() {
  shell::Context ctx;
  ctx.package.product_name = "shape-latency";
  ctx.package.identifier = "com.tavelin.bench";
  shell::WindowConfig main;
  main.label = "main";
  main.url = "about:blank";
  main.width = 675;
  main.height = 400;
  main.x = 200;
  main.y = 100;
  main.decorations = false;
  main.always_on_top = true;
  main.focus = false;
  ctx.windows.push_back(main);

  auto table = std::make_shared<CommandTable>();
  auto display = window::make_x11_display();
  window::register_window_commands(*table, display);

  // Filled by the worker thread and read here only after run() returns. The worker posts the exit
  // after its last push_back, so the two don't overlap on the normal path.
  std::vector<double> ms;
  shell::AppBuilder b;
  // The worker fetches this same object with app.state and passes it to each change.
  b.manage(std::make_shared<window::OverlayHit>());
  b.invoke_handler([table](shell::App& a, shell::Invocation& inv) { return table->dispatch(a, inv); });
  b.setup([&ms](shell::App& app) -> base::Result<void> {
    // The waiting needs a thread of its own: the change is applied on the main thread, and a loop
    // polling there would keep it from ever running.
    std::thread([&app, &ms] {
      Display* x = XOpenDisplay(nullptr);
      auto w = app.get_window("main");
      // Gives the window time to come up before its native id is read and the first round starts.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      const ::Window id = static_cast<::Window>(w->native_id());
      auto hit = app.state<window::OverlayHit>();
      // The lists differ in length, one rectangle against two, so the shape left by the previous
      // round can never pass for the new one.
      const std::vector<window::HitRect> lists[2] = {{{10, 10, 300, 60}}, {{20, 5, 200, 50}, {400, 5, 100, 50}}};
      for (int round = 0; round < 200; ++round) {
        const auto& want = lists[round % 2];
        // Started before the post, so the wait in the main thread's queue counts too. The end
        // includes the last query's round trip, which makes each figure slightly higher than the
        // true delay.
        auto t0 = Clock::now();
        app.main_thread().post([&app, hit, want] { (void)window::set_overlay_hit_regions(app, *hit, want, false); });
        while (!matches(input_shape(x, id), want)) std::this_thread::yield();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      }
      XCloseDisplay(x);
      app.main_thread().post([&app] { app.exit(0); });
    }).detach();
    return {};
  });
  auto built = b.build(std::move(ctx), shell::make_gtk_backend());
  if (!built) {
    std::fprintf(stderr, "%s\n", built.message().c_str());
    return 1;
  }
  int rc = (*built)->run();
  std::sort(ms.begin(), ms.end());
  // Without a single finished round there is nothing to index below, and ms.back() on an empty
  // vector would be undefined.
  if (ms.empty()) return 1;
  // With all 200 rounds sorted, the median is ms[100] and the p95 is ms[190].
  std::printf(
      "hit-region change -> input shape on the X server: median %.3f ms, p95 %.3f ms, max %.3f ms (%zu rounds)\n",
      ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back(), ms.size());
  return rc;
}
