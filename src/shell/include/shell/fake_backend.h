#pragma once
// A backend without a display for unit tests. Its main thread is the thread that created it;
// work posted from other threads runs when that thread calls pump() or run_until(). Window
// methods run on the calling thread under a lock (no main-thread hop). Windows record what was
// done to them, and tests can play the user (focus, close request) and the page (invoke).
#include <shell/app.h>
#include <shell/backend.h>
#include <shell/bridge_call.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace shell {

class FakeBackend;

class FakeWindow final : public Window {
 public:
  FakeWindow(FakeBackend& backend, App& app, WindowConfig config, std::uint64_t native_id);

  // What was done to the window.
  struct Record {
    Position position;
    Size inner;  // physical
    bool visible = false;
    bool focused = false;
    bool focusable = true;
    bool always_on_top = false;
    bool all_workspaces = false;
    bool skip_taskbar = false;
    bool ignore_cursor_events = false;
    std::optional<std::vector<Rect>> input_region;  // unset = whole window takes clicks
    bool content_protected = false;
    bool closed = false;
    bool button_down = true;                                 // the pointer's left button, for drags
    int move_drags = 0;                                      // start_move_drag calls that started one
    std::optional<Position> drag_pressed_at;                 // the last one's press position
    std::vector<ResizeEdge> resize_drags;                    // start_resize_drag calls that started one
    std::vector<std::pair<std::string, base::Json>> events;  // delivered to the page
    std::vector<std::string> calls;                          // method names, in order
  };
  Record record() const;
  const WindowConfig& config() const { return config_; }
  // The page's events named `event`, in order.
  std::vector<base::Json> events_named(std::string_view event) const;
  void clear_calls();

  // Playing the user: focus changes notify the callback once per change; a close request asks the
  // callback and closes the window unless it returns true. Returns true when the window closed.
  void simulate_focus(bool focused);
  bool simulate_close_request();
  // Playing the window manager: the user resized the window (or moved it to a screen of another
  // scale), or released the button that a move drag followed; the callbacks hear of it.
  // (set_size alone reports nothing.)
  void simulate_resize(Size physical, double scale);
  void simulate_move_drag_end(Position outer);
  void set_button_down(bool down);
  // Decorations of an outer frame, in physical pixels, added to outer_size().
  void set_frame(int left_right, int top_bottom);
  // Playing an X11 window manager: a window mapped again without a position asked for while it
  // was hidden is placed at `at` by the manager's own rules (none: it keeps its position).
  void place_when_mapped(std::optional<Position> at);

 protected:
  base::Result<Position> outer_position_impl() override;
  base::Result<Size> outer_size_impl() override;
  base::Result<Size> inner_size_impl() override;
  base::Result<double> scale_factor_impl() override;
  base::Result<void> set_position_impl(Position physical) override;
  base::Result<void> set_size_impl(double logical_width, double logical_height) override;
  base::Result<void> center_impl() override;
  base::Result<void> show_impl() override;
  base::Result<void> hide_impl() override;
  base::Result<bool> is_visible_impl() override;
  base::Result<void> set_focus_impl() override;
  base::Result<bool> is_focused_impl() override;
  base::Result<void> close_impl() override;
  base::Result<void> set_always_on_top_impl(bool on) override;
  base::Result<void> set_visible_on_all_workspaces_impl(bool on) override;
  base::Result<void> set_skip_taskbar_impl(bool skip) override;
  base::Result<void> set_focusable_impl(bool focusable) override;
  base::Result<void> set_ignore_cursor_events_impl(bool ignore) override;
  base::Result<void> set_input_region_impl(const std::vector<Rect>& logical_rects) override;
  base::Result<void> set_content_protected_impl(bool on) override;
  base::Result<void> start_move_drag_impl(std::optional<Position> pressed_at) override;
  base::Result<void> start_resize_drag_impl(ResizeEdge edge) override;
  std::uint64_t native_id_impl() override;
  void emit_impl(const std::string& event, const base::Json& payload) override;

 private:
  void note(const char* call);  // requires mu_
  void destroy();

  FakeBackend& backend_;
  App& app_;
  WindowConfig config_;
  std::uint64_t native_id_;
  mutable std::mutex mu_;
  Record rec_;
  int frame_w_ = 0, frame_h_ = 0;
  std::optional<Position> place_when_mapped_;
  bool placed_while_hidden_ = true;  // the first mapping takes the configured place
};

// A service page that tests play: it records the messages handed to it and is answered, loaded
// and failed by hand. Main thread only.
class FakeServiceView final : public ServiceView {
 public:
  struct Call {
    base::Json message;
    Done done;
    int page = 0;  // which load of the page got it (1 for the first)
  };
  FakeServiceView(ServiceConfig config, Events events) : config_(std::move(config)), events_(std::move(events)) {}

  void restart() override;
  void call(const base::Json& message, Done done) override;

  // Playing the page. With `load_at_once` (the default) every restart reports the page loaded
  // at once; otherwise finish_load() does.
  void set_load_at_once(bool on) { load_at_once_ = on; }
  void finish_load();
  void fail(std::string why);
  // Answers the call made `i`-th (from 0, over every load of the page); false when it had been
  // answered already.
  bool answer(std::size_t i, base::Result<base::Json> reply);

  const ServiceConfig& config() const { return config_; }
  int loads() const { return loads_; }  // restarts so far: the first load counts as one
  const std::vector<Call>& calls() const { return calls_; }

 private:
  ServiceConfig config_;
  Events events_;
  bool load_at_once_ = true;
  int loads_ = 0;
  std::vector<Call> calls_;
};

// The outcome of one call made through FakeBackend::invoke; filled when the handler replies.
struct FakeReply {
  struct Value {
    bool ok;
    base::Json value;  // the value, or the error text as a JSON string
    // The reply as it came, when the handler resolved with JSON text (value is then its parse).
    std::optional<std::string> json_text;
  };
  bool done() const;
  std::optional<Value> get() const;
  // Error text of a rejected call ("" when resolved or pending).
  std::string error() const;
  base::Json value() const;  // null when rejected or pending
  int replies() const;       // how many times the sink was reached (must be 1)

  struct State {
    mutable std::mutex mu;
    std::optional<Value> value;
    int count = 0;
  };
  std::shared_ptr<State> state = std::make_shared<State>();
};

class FakeBackend final : public Backend {
 public:
  struct Screen {
    int width = 1920;
    int height = 1080;
    double scale = 1.0;
  };
  FakeBackend();
  explicit FakeBackend(Screen screen);

  base::Result<void> init(App& app) override;
  base::Result<WindowPtr> create_window(App& app, const WindowConfig& config) override;
  std::unique_ptr<ServiceView> create_service_view(App& app, const ServiceConfig& config,
                                                   ServiceView::Events events) override;
  void post_main(std::function<void()> fn) override;
  bool on_main_thread() const override;
  int run_loop(std::function<void()> ready) override;
  void quit(int code) override;

  // Runs everything posted so far (on the main thread). Returns how many closures ran.
  std::size_t pump();
  // Pumps until `pred` holds or `timeout` passes; true when it held.
  bool run_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // When set, run_loop() returns right after `ready` (plus anything it posted) with this code
  // unless quit() came first; lets tests call App::run without a second thread.
  void return_when_idle(bool on) { return_when_idle_ = on; }
  std::optional<int> quit_code() const;

  // Makes a call as the page of window `label` would ("" or an unknown label: no window) and
  // dispatches it on the main thread (at once when called there); pump or run_until to let
  // asynchronous handlers reply.
  FakeReply invoke(App& app, std::string_view label, std::string command, base::Json args = base::Json::object());
  FakeReply invoke_bytes(App& app, std::string_view label, std::string command, std::vector<std::uint8_t> body);
  // Makes a call the way a page's bridge sends it: JSON text, plus the bytes of its byte
  // arguments (see shell/bridge_call.h), read and dispatched in arrival order per window as the
  // real backend does. Needs the window `label`.
  FakeReply invoke_text(App& app, std::string_view label, std::string text, ByteParts parts = {});

  std::shared_ptr<FakeWindow> fake_window(App& app, std::string_view label) const;
  // The view of the service `name` once a request made it (null before); it lives as long as
  // the app. With `run_services` off, the backend runs none (create_service_view gives null).
  FakeServiceView* service_view(std::string_view name) const;
  void set_run_services(bool on) { run_services_ = on; }
  const Screen& screen() const { return screen_; }

 private:
  FakeReply dispatch(App& app, std::string_view label, Invocation inv);
  Responder recording_responder(const FakeReply& reply);

  Screen screen_;
  std::thread::id main_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::optional<int> quit_code_;
  bool return_when_idle_ = false;
  std::uint64_t next_native_id_ = 0x400001;
  std::map<std::string, std::unique_ptr<CallQueue>, std::less<>> call_queues_;  // main thread
  std::map<std::string, FakeServiceView*, std::less<>> service_views_;          // main thread
  bool run_services_ = true;
};

}  // namespace shell
