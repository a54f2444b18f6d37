/*
 * Runs the shell without a display: windows keep their state in a record, and a queue pumped by
 * the caller plays the main loop. Window setters change the record and log the call's name, while
 * the simulate methods play the user's or window manager's part and notify the application.
 * Invocations run at once on the main thread or are posted to it, and their answers land in a
 * FakeReply that shares its state with the responder. Each window and the backend guard their
 * state with their own mutex, and notifications and queued functions run with it released because
 * they may call back in.
 */
#include <shell/fake_backend.h>

#include <cmath>

namespace shell {

namespace {
// Negative sizes count as 0, and halves round away from zero: 333 logical at scale 1.5 is 499.5,
// which gives 500 pixels.
std::uint32_t to_physical(double logical, double scale) {
  return static_cast<std::uint32_t>(std::lround(std::max(0.0, logical) * scale));
}
}  // namespace

// ---- FakeWindow ----

FakeWindow::FakeWindow(FakeBackend& backend, App& app, WindowConfig config, std::uint64_t native_id)
    : Window(config.label, config.content_protected),
      backend_(backend),
      app_(app),
      config_(std::move(config)),
      native_id_(native_id) {
  const double scale = backend_.screen().scale;
  rec_.inner = {to_physical(clamp_window_side(config_.width, scale), scale),
                to_physical(clamp_window_side(config_.height, scale), scale)};
  rec_.position = {config_.x.value_or(0), config_.y.value_or(0)};
  rec_.visible = config_.visible;
  rec_.focusable = config_.focusable;
  // A window starts focused only if it is visible, asks for focus and can take it; no focus
  // notification is sent from here.
  rec_.focused = config_.visible && config_.focus && config_.focusable;
  rec_.always_on_top = config_.always_on_top;
  rec_.all_workspaces = config_.visible_on_all_workspaces;
  rec_.skip_taskbar = config_.skip_taskbar;
  rec_.content_protected = config_.content_protected;
  // Centring comes after the size is known and overrides any configured x and y. On a screen 1920
  // wide, a window 800 wide gets x = (1920 - 800) / 2 = 560. The casts to int keep the subtraction
  // signed, so a window larger than the screen gets a negative position instead of a wrapped one.
  if (config_.center) {
    rec_.position = {(backend_.screen().width - static_cast<int>(rec_.inner.width)) / 2,
                     (backend_.screen().height - static_cast<int>(rec_.inner.height)) / 2};
  }
}

// Takes no lock itself: the caller must already hold mu_.
void FakeWindow::note(const char* call) { rec_.calls.emplace_back(call); }

base::Result<Position> FakeWindow::outer_position_impl() {
  std::lock_guard lock(mu_);
  return rec_.position;
}

base::Result<Size> FakeWindow::outer_size_impl() {
  std::lock_guard lock(mu_);
  // The frame counts once on each side: an inner width of 800 with frame_w_ at 4 gives 808. The
  // inner size leaves the frame out.
  return Size{rec_.inner.width + static_cast<std::uint32_t>(2 * frame_w_),
              rec_.inner.height + static_cast<std::uint32_t>(2 * frame_h_)};
}

base::Result<Size> FakeWindow::inner_size_impl() {
  std::lock_guard lock(mu_);
  return rec_.inner;
}

base::Result<double> FakeWindow::scale_factor_impl() { return backend_.screen().scale; }

base::Result<void> FakeWindow::set_position_impl(Position physical) {
  std::lock_guard lock(mu_);
  note("set_position");
  rec_.position = physical;
  // Remembers that the program chose a place while the window was hidden, so the next show_impl
  // keeps it.
  if (!rec_.visible) placed_while_hidden_ = true;
  return {};
}

base::Result<void> FakeWindow::set_size_impl(double w, double h) {
  std::lock_guard lock(mu_);
  note("set_size");
  // Like a window manager, keep the window at least its minimum size.
  w = std::max(w, config_.min_width.value_or(0));
  // The minimum applies to logical sizes, before scaling: asking for a height of 100 with a
  // minimum of 300 at scale 2 stores 600 pixels.
  h = std::max(h, config_.min_height.value_or(0));
  const double scale = backend_.screen().scale;
  rec_.inner = {to_physical(w, scale), to_physical(h, scale)};
  return {};
}

base::Result<void> FakeWindow::center_impl() {
  std::lock_guard lock(mu_);
  note("center");
  rec_.position = {(backend_.screen().width - static_cast<int>(rec_.inner.width)) / 2,
                   (backend_.screen().height - static_cast<int>(rec_.inner.height)) / 2};
  if (!rec_.visible) placed_while_hidden_ = true;
  return {};
}

// Imitates a window manager that picks the place of a window as it appears. With
// place_when_mapped_ at (0, 30), a hidden window at (10, 20) moves to (0, 30), unless set_position
// or center ran while it was hidden. Showing a visible window moves nothing.
base::Result<void> FakeWindow::show_impl() {
  std::lock_guard lock(mu_);
  note("show");
  if (!rec_.visible) {
    if (place_when_mapped_ && !placed_while_hidden_) rec_.position = *place_when_mapped_;
    placed_while_hidden_ = false;
  }
  rec_.visible = true;
  return {};
}

base::Result<void> FakeWindow::hide_impl() {
  bool lost_focus = false;
  {
    std::lock_guard lock(mu_);
    note("hide");
    // Each hidden period starts with no placement. The check matters for a second hide: it must
    // not forget a position set since the first.
    if (rec_.visible) placed_while_hidden_ = false;
    rec_.visible = false;
    lost_focus = rec_.focused;
    rec_.focused = false;
  }
  // Listeners hear of lost focus only if the window had it, and only after the lock is released,
  // as they may call methods that take mu_.
  if (lost_focus) notify_focus(false);
  return {};
}

base::Result<bool> FakeWindow::is_visible_impl() {
  std::lock_guard lock(mu_);
  return rec_.visible;
}

base::Result<void> FakeWindow::set_focus_impl() {
  {
    std::lock_guard lock(mu_);
    note("set_focus");
    // The request is logged but otherwise ignored, and still counts as success, when the window is
    // hidden or cannot take focus.
    if (!rec_.focusable || !rec_.visible) return {};
  }
  simulate_focus(true);
  return {};
}

base::Result<bool> FakeWindow::is_focused_impl() {
  std::lock_guard lock(mu_);
  return rec_.focused;
}

// Closes without asking the close-request handlers; simulate_close_request is the path that asks
// them.
base::Result<void> FakeWindow::close_impl() {
  {
    std::lock_guard lock(mu_);
    note("close");
  }
  destroy();
  return {};
}

// The shared end of both ways to close. The record already reads closed, hidden and unfocused when
// the application is told, so anything that looks at it from there sees the final state.
void FakeWindow::destroy() {
  {
    std::lock_guard lock(mu_);
    rec_.closed = true;
    rec_.visible = false;
    rec_.focused = false;
  }
  mark_closed();
  app_.window_destroyed(config_.label);
}

base::Result<void> FakeWindow::set_always_on_top_impl(bool on) {
  std::lock_guard lock(mu_);
  note("set_always_on_top");
  rec_.always_on_top = on;
  return {};
}

base::Result<void> FakeWindow::set_visible_on_all_workspaces_impl(bool on) {
  std::lock_guard lock(mu_);
  note("set_visible_on_all_workspaces");
  rec_.all_workspaces = on;
  return {};
}

base::Result<void> FakeWindow::set_skip_taskbar_impl(bool skip) {
  std::lock_guard lock(mu_);
  note("set_skip_taskbar");
  rec_.skip_taskbar = skip;
  return {};
}

base::Result<void> FakeWindow::set_focusable_impl(bool focusable) {
  std::lock_guard lock(mu_);
  note("set_focusable");
  rec_.focusable = focusable;
  return {};
}

base::Result<void> FakeWindow::set_ignore_cursor_events_impl(bool ignore) {
  std::lock_guard lock(mu_);
  note("set_ignore_cursor_events");
  rec_.ignore_cursor_events = ignore;
  return {};
}

base::Result<void> FakeWindow::set_input_region_impl(const std::vector<Rect>& logical_rects) {
  std::lock_guard lock(mu_);
  note("set_input_region");
  rec_.input_region = logical_rects;
  return {};
}

base::Result<void> FakeWindow::set_content_protected_impl(bool on) {
  std::lock_guard lock(mu_);
  note("set_content_protected");
  rec_.content_protected = on;
  return {};
}

std::uint64_t FakeWindow::native_id_impl() { return native_id_; }

base::Result<void> FakeWindow::start_move_drag_impl(std::optional<Position> pressed_at) {
  std::lock_guard lock(mu_);
  note("start_move_drag");
  // A drag needs set_button_down(true) first. The refused call still appears in calls, but not in
  // move_drags.
  if (!rec_.button_down) return base::err("the left mouse button is not pressed");
  ++rec_.move_drags;
  // Starting a drag leaves the position alone; simulate_move_drag_end supplies where it ended.
  rec_.drag_pressed_at = pressed_at;
  return {};
}

base::Result<void> FakeWindow::start_resize_drag_impl(ResizeEdge edge) {
  std::lock_guard lock(mu_);
  note("start_resize_drag");
  if (!rec_.button_down) return base::err("the left mouse button is not pressed");
  rec_.resize_drags.push_back(edge);
  return {};
}

// Stores the given pixels as they are, without the configured minimum that set_size_impl applies.
// The scale is only passed on to the listeners, and a closed window ignores the call.
void FakeWindow::simulate_resize(Size physical, double scale) {
  {
    std::lock_guard lock(mu_);
    if (rec_.closed) return;
    rec_.inner = physical;
  }
  notify_resized(physical, scale);
}

void FakeWindow::simulate_move_drag_end(Position outer) {
  {
    std::lock_guard lock(mu_);
    if (rec_.closed) return;
    rec_.position = outer;
  }
  notify_move_drag_ended(outer);
}

void FakeWindow::set_button_down(bool down) {
  std::lock_guard lock(mu_);
  rec_.button_down = down;
}

void FakeWindow::emit_impl(const std::string& event, const base::Json& payload) {
  std::lock_guard lock(mu_);
  rec_.events.emplace_back(event, payload);
}

// Returns a copy taken under the lock, so later changes to the window do not show in it.
FakeWindow::Record FakeWindow::record() const {
  std::lock_guard lock(mu_);
  return rec_;
}

std::vector<base::Json> FakeWindow::events_named(std::string_view event) const {
  std::lock_guard lock(mu_);
  std::vector<base::Json> out;
  // Payloads come out in the order they were emitted, and the result is empty if the event was not
  // seen.
  for (const auto& [name, payload] : rec_.events) {
    if (name == event) out.push_back(payload);
  }
  return out;
}

void FakeWindow::clear_calls() {
  std::lock_guard lock(mu_);
  rec_.calls.clear();
}

void FakeWindow::simulate_focus(bool focused) {
  {
    std::lock_guard lock(mu_);
    // Repeating the current state is dropped here, so listeners hear only real changes.
    if (rec_.closed || rec_.focused == focused) return;
    rec_.focused = focused;
  }
  notify_focus(focused);
}

// Returns whether the window is closed afterwards: true at once if it already was, false if a
// handler kept it open.
bool FakeWindow::simulate_close_request() {
  {
    std::lock_guard lock(mu_);
    if (rec_.closed) return true;
  }
  if (notify_close_requested()) return false;
  destroy();
  return true;
}

void FakeWindow::set_frame(int left_right, int top_bottom) {
  std::lock_guard lock(mu_);
  frame_w_ = left_right;
  frame_h_ = top_bottom;
}

void FakeWindow::place_when_mapped(std::optional<Position> at) {
  std::lock_guard lock(mu_);
  place_when_mapped_ = at;
}

// ---- FakeReply ----

bool FakeReply::done() const {
  std::lock_guard lock(state->mu);
  return state->value.has_value();
}

std::optional<FakeReply::Value> FakeReply::get() const {
  std::lock_guard lock(state->mu);
  return state->value;
}

// Empty while the reply is pending and after a success. A string error comes back bare, without
// JSON quotes; any other value comes back as JSON text.
std::string FakeReply::error() const {
  auto v = get();
  if (!v || v->ok) return {};
  return v->value.is_string() ? v->value.get<std::string>() : v->value.dump();
}

// Null stands for pending, failed and a successful null alike; get() tells them apart.
base::Json FakeReply::value() const {
  auto v = get();
  if (!v || !v->ok) return nullptr;
  return v->value;
}

int FakeReply::replies() const {
  std::lock_guard lock(state->mu);
  return state->count;
}

// ---- FakeServiceView ----

void FakeServiceView::restart() {
  // Counted before the load finishes, so calls made from the loaded handler carry the new load's
  // number.
  ++loads_;
  if (load_at_once_) finish_load();
}

void FakeServiceView::call(const base::Json& message, Done done) {
  // Keeps the callback unanswered until answer() is given this call's index; loads_ records which
  // load the call belongs to.
  calls_.push_back(Call{message, std::move(done), loads_});
}

void FakeServiceView::finish_load() {
  if (events_.loaded) events_.loaded();
}

void FakeServiceView::fail(std::string why) {
  if (events_.failed) events_.failed(std::move(why));
}

bool FakeServiceView::answer(std::size_t i, base::Result<base::Json> reply) {
  if (i >= calls_.size() || !calls_[i].done) return false;
  // The callback is taken out before it runs, so a call can be answered once, and the callback may
  // add to calls_ without disturbing the function being run.
  auto done = std::exchange(calls_[i].done, nullptr);
  done(std::move(reply));
  return true;
}

// ---- FakeBackend ----

FakeBackend::FakeBackend() : FakeBackend(Screen{}) {}
// The thread that constructs the backend becomes its main thread, the one on_main_thread()
// compares against.
FakeBackend::FakeBackend(Screen screen) : screen_(screen), main_(std::this_thread::get_id()) {}

base::Result<void> FakeBackend::init(App&) { return {}; }

base::Result<WindowPtr> FakeBackend::create_window(App& app, const WindowConfig& config) {
  if (!on_main_thread()) return base::err("create_window called off the main thread");
  std::uint64_t id;
  {
    // The lock covers only the id counter; the window is constructed after its release.
    std::lock_guard lock(mu_);
    id = next_native_id_++;
  }
  return WindowPtr(std::make_shared<FakeWindow>(*this, app, config, id));
}

std::unique_ptr<ServiceView> FakeBackend::create_service_view(App&, const ServiceConfig& config,
                                                              ServiceView::Events events) {
  if (!run_services_) return nullptr;
  auto view = std::make_unique<FakeServiceView>(config, std::move(events));
  // The caller owns the view and the map only borrows it, so service_view() results are usable
  // only while the owner keeps the view. A later view of the same name replaces the entry.
  service_views_[config.name] = view.get();
  return view;
}

FakeServiceView* FakeBackend::service_view(std::string_view name) const {
  auto it = service_views_.find(name);
  return it == service_views_.end() ? nullptr : it->second;
}

// Queues even when called on the main thread; the function runs in a later step of pump().
void FakeBackend::post_main(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(fn));
  }
  cv_.notify_all();
}

bool FakeBackend::on_main_thread() const { return std::this_thread::get_id() == main_; }

// Runs queued functions in order until none is left, including those posted by the functions
// themselves, and returns how many ran. A function that keeps posting itself would keep this from
// returning.
std::size_t FakeBackend::pump() {
  std::size_t ran = 0;
  while (true) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mu_);
      if (queue_.empty()) return ran;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs unlocked, since the function may call post_main or quit, which take mu_.
    fn();
    ++ran;
  }
}

bool FakeBackend::run_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    pump();
    // Checked after pumping and before the deadline, so even a timeout of zero runs the queued
    // work and tests the predicate once.
    if (pred()) return true;
    std::unique_lock lock(mu_);
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Wake on new work, and now and then to re-check a predicate that work elsewhere changes.
    cv_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5)),
                   [&] { return !queue_.empty(); });
  }
}

// Work queued before a quit still runs, because the exit code is looked at only after pump() has
// emptied the queue. With return_when_idle_ set, an empty queue ends the loop with 0.
int FakeBackend::run_loop(std::function<void()> ready) {
  post_main(std::move(ready));
  while (true) {
    pump();
    std::unique_lock lock(mu_);
    if (quit_code_) return *quit_code_;
    if (return_when_idle_ && queue_.empty()) return 0;
    // The lock is held from the checks above into the wait, so a post or quit in between cannot be
    // missed.
    cv_.wait(lock, [&] { return quit_code_.has_value() || !queue_.empty(); });
  }
}

void FakeBackend::quit(int code) {
  {
    std::lock_guard lock(mu_);
    // The first exit code stays; later calls change nothing.
    if (!quit_code_) quit_code_ = code;
  }
  cv_.notify_all();
}

std::optional<int> FakeBackend::quit_code() const {
  std::lock_guard lock(mu_);
  return quit_code_;
}

// The responder and the FakeReply share one state, so the answer can arrive after the FakeReply
// was returned. Each answer raises the count but only the first is kept: two answers leave
// replies() at 2 and value() at the first.
Responder FakeBackend::recording_responder(const FakeReply& reply) {
  auto st = reply.state;
  auto record = [st](FakeReply::Value v) {
    std::lock_guard lock(st->mu);
    ++st->count;
    if (!st->value) st->value = std::move(v);
  };
  // Text replies are parsed as the page would, and kept as they came.
  return Responder(
      [record](bool ok, base::Json v) {
        record({ok, std::move(v)});
      },
      {},
      [record](std::string text, ByteParts parts) {
        auto v = read_reply(text, std::move(parts));
        // Text that does not parse is recorded as a failure, so a malformed reply shows up in
        // error().
        if (v.is_discarded()) return record({false, base::Json("the reply is not valid JSON")});
        record({true, std::move(v), std::move(text)});
      });
}

FakeReply FakeBackend::dispatch(App& app, std::string_view label, Invocation inv) {
  FakeReply reply;
  inv.reply = recording_responder(reply);
  // The window is looked up now, on the calling thread, even if the call itself is posted for
  // later.
  if (!label.empty()) inv.window = app.get_window(label);
  // std::function needs a copyable callable; holding the invocation through a shared pointer gives
  // that and still lets it be moved out when the call runs. The application is captured by
  // reference and must outlive a posted call.
  auto call = std::make_shared<Invocation>(std::move(inv));
  auto run = [&app, call] { app.handle_invocation(std::move(*call)); };
  // On the main thread the handler starts before this returns; from another thread the reply stays
  // pending until the main thread pumps.
  if (on_main_thread()) run();
  else post_main(run);
  return reply;
}

FakeReply FakeBackend::invoke(App& app, std::string_view label, std::string command, base::Json args) {
  Invocation inv;
  inv.command = std::move(command);
  inv.payload = std::move(args);
  return dispatch(app, label, std::move(inv));
}

FakeReply FakeBackend::invoke_bytes(App& app, std::string_view label, std::string command,
                                    std::vector<std::uint8_t> body) {
  Invocation inv;
  inv.command = std::move(command);
  inv.payload = std::move(body);
  return dispatch(app, label, std::move(inv));
}

// Sends the call as raw text through a CallQueue instead of a ready Invocation. Each label has one
// queue, created at its first call.
FakeReply FakeBackend::invoke_text(App& app, std::string_view label, std::string text, ByteParts parts) {
  FakeReply reply;
  struct Call {
    std::string label, text;
    ByteParts parts;
    Responder reply;
  };
  auto call = std::make_shared<Call>(
      Call{std::string(label), std::move(text), std::move(parts), recording_responder(reply)});
  auto run = [this, &app, call] {
    // The map is touched only inside this closure, which runs on the main thread, so it needs no
    // lock. The window is also looked up here, when the call runs.
    auto& queue = call_queues_[call->label];
    if (!queue) queue = std::make_unique<CallQueue>(app);
    queue->push(std::move(call->text), std::move(call->parts), app.get_window(call->label), std::move(call->reply));
  };
  if (on_main_thread()) run();
  else post_main(run);
  return reply;
}

std::shared_ptr<FakeWindow> FakeBackend::fake_window(App& app, std::string_view label) const {
  // Null when the label's window is missing or is not a FakeWindow.
  return std::dynamic_pointer_cast<FakeWindow>(app.get_window(label));
}

}  // namespace shell
