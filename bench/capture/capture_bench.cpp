// Screen capture from the command call to the reply, on a real X display (run.sh runs it under
// the e2e display with the program's windows on screen): a whole 1920×1080 monitor through
// capture_to_base64, a 600×300 selection cut from the frozen image through capture_selected_area,
// a 600×300 window region, and the grab and the PNG encoding alone.
#include <benchmark/benchmark.h>

#include <capture/commands.h>
#include <capture/screenshot.h>
#include <capture/selection.h>
#include <capture/x11_screen_grabber.h>
#include <shell/fake_backend.h>
#include <window/x11_display.h>

#include <cstdio>
#include <cstdlib>
#include <future>

namespace {
using namespace tavelin;
using namespace std::chrono_literals;

// Everything the benchmarks share: the X display and grabber are real, while the app around them
// runs on the fake backend. A call goes from handle_invocation through the handler to the command
// table, and its answer comes back through the responder.
struct World {
  std::shared_ptr<window::Display> display = window::make_x11_display();
  std::shared_ptr<capture::ScreenGrabber> grabber = capture::make_x11_screen_grabber();
  std::shared_ptr<capture::CaptureState> state = std::make_shared<capture::CaptureState>();
  std::shared_ptr<CommandTable> table = std::make_shared<CommandTable>();
  shell::FakeBackend* backend = nullptr;
  std::unique_ptr<shell::App> app;
  window::Monitor monitor;

  World() {
    auto be = std::make_unique<shell::FakeBackend>();
    // Taken before the move below: the builder gets the ownership, and call() still needs the
    // pointer to pump.
    backend = be.get();
    shell::AppBuilder b;
    b.manage(state);
    auto t = table;
    // The handler holds the table by shared pointer and looks a command up only when it is called,
    // so registering the capture commands after the build is early enough.
    b.invoke_handler([t](shell::App& a, shell::Invocation& inv) { return t->dispatch(a, inv); });
    app = std::move(b.build({}, std::move(be))).value();
    capture::register_capture_commands(*table, display, grabber);
    monitor = display->monitors().value().at(0);
    shell::WindowConfig c;
    c.label = "main";
    // Offset from the monitor's own origin, so the window lies on the monitor being captured even
    // when that one does not start at 0,0.
    c.x = monitor.bounds.x + 100;
    c.y = monitor.bounds.y + 100;
    c.width = 675;
    c.height = 99;
    (void)app->create_window(c);
  }
  // One call as the page makes it; the reply wakes the caller at once (the fake backend's own
  // invoke would poll for it every few milliseconds).
  base::Json call(const char* cmd, base::Json args = base::Json::object()) {
    // The responder refers to this local promise, which works because call() does not return
    // before the reply has arrived. A second reply to the same invocation would make set_value
    // throw.
    std::promise<std::pair<bool, base::Json>> done;
    auto fut = done.get_future();
    shell::Invocation inv;
    inv.command = cmd;
    inv.payload = std::move(args);
    inv.window = app->get_window("main");
    inv.reply = shell::Responder([&done](bool ok, base::Json v) { done.set_value({ok, std::move(v)}); });
    app->handle_invocation(std::move(inv));
    while (fut.wait_for(1ms) != std::future_status::ready) backend->pump();
    auto [ok, v] = fut.get();
    // A failed command ends the whole run, so a quick error can't be counted as a quick capture.
    if (!ok) {
      std::fprintf(stderr, "%s: %s\n", cmd, v.dump().c_str());
      std::abort();
    }
    return v;
  }
};

// Built on first use, which comes after main has checked DISPLAY. It is never deleted, so no app
// or X teardown runs during static destruction.
World& world() {
  static World* w = new World;
  return *w;
}

void BM_CaptureToBase64_Monitor(benchmark::State& st) {
  auto& w = world();
  std::size_t bytes = 0;
  for (auto _ : st) bytes = w.call("capture_to_base64").get<std::string>().size();
  st.counters["base64_bytes"] = double(bytes);
  st.counters["width"] = w.monitor.bounds.width;
}
BENCHMARK(BM_CaptureToBase64_Monitor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CaptureSelectedArea_600x300(benchmark::State& st) {
  auto& w = world();
  // One grab serves all rounds and stays outside the timing; the command is measured on an image
  // that is already there.
  auto frozen = w.grabber->grab(w.monitor.bounds).value();
  const base::Json args = {{"coords", {{"x", 500}, {"y", 300}, {"width", 600}, {"height", 300}}}, {"monitorIndex", 0}};
  for (auto _ : st) {
    // Every round puts the frozen image back, so each call starts from the same state whatever the
    // last one did with the entry. The inner block releases the mutex before the call, which
    // leaves it free for the command to take.
    st.PauseTiming();
    {
      std::lock_guard lock(w.state->mu);
      w.state->monitors[0] = frozen;
    }
    st.ResumeTiming();
    benchmark::DoNotOptimize(w.call("capture_selected_area", args));
  }
}
BENCHMARK(BM_CaptureSelectedArea_600x300)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_WindowRegion_600x300(benchmark::State& st) {
  auto& w = world();
  // The region is in display coordinates, hence the added origin: on a monitor starting at 1920,0
  // it begins at 2420,300.
  const window::WindowRect r{w.monitor.bounds.x + 500, w.monitor.bounds.y + 300, 600, 300};
  for (auto _ : st) benchmark::DoNotOptimize(capture::capture_window_region_base64(*w.display, *w.grabber, r).value());
}
BENCHMARK(BM_WindowRegion_600x300)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_MonitorList(benchmark::State& st) {
  auto& w = world();
  for (auto _ : st) benchmark::DoNotOptimize(w.display->monitors().value());
}
BENCHMARK(BM_MonitorList)->Unit(benchmark::kMillisecond);

void BM_Grab_Monitor(benchmark::State& st) {
  auto& w = world();
  for (auto _ : st) benchmark::DoNotOptimize(w.grabber->grab(w.monitor.bounds).value());
}
BENCHMARK(BM_Grab_Monitor)->Unit(benchmark::kMillisecond);

// The image is grabbed once before the loop, so the time is the encoder's alone and depends on
// what the screen showed at that moment.
void BM_EncodePng_Monitor(benchmark::State& st) {
  auto& w = world();
  auto img = w.grabber->grab(w.monitor.bounds).value();
  std::size_t bytes = 0;
  for (auto _ : st) bytes = capture::encode_png(img).value().size();
  st.counters["png_bytes"] = double(bytes);
}
BENCHMARK(BM_EncodePng_Monitor)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out in place of the library's ready-made main so that a missing display ends with a
// message before any benchmark builds the world.
int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "capture_bench needs an X display (run bench/capture/run.sh)\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
