/*
 * Freezes the monitors' contents as images, covers each monitor with a selection window, and turns
 * the rectangle chosen there into a base64 PNG. A start fills state.monitors under state.mu, keyed
 * by the monitor's index; the selection windows carry that index in their labels, and a capture
 * looks its image up by it. A selection ends either through a capture, which emits the PNG, or
 * through close_overlay_window, which drops the images. The atomic active tells whether a
 * selection is open, while starting keeps two starts from overlapping. The reader at the end
 * parses the rectangle from JSON.
 */
#include <capture/selection.h>

#include <capture/screenshot.h>
#include <window/diagnostics.h>

#include <algorithm>

namespace tavelin::capture {

// Fits a rectangle into an iw by ih image, giving nullopt only for a zero width or height in the
// request. With iw = 1920, x = 1900 and width = 100 keep x and cut the width to 20; x = 5000 moves
// to 1919 with width 1. An empty image gives a zero-sized result, as max(iw, 1u) keeps the
// subtraction from wrapping.
std::optional<SelectionCoords> clamp_selection(const SelectionCoords& s, std::uint32_t iw, std::uint32_t ih) {
  if (s.width == 0 || s.height == 0) return std::nullopt;
  SelectionCoords c;
  c.x = std::min(s.x, std::max(iw, 1u) - 1);
  c.y = std::min(s.y, std::max(ih, 1u) - 1);
  c.width = std::min(s.width, iw > c.x ? iw - c.x : 0u);
  c.height = std::min(s.height, ih > c.y ? ih - c.y : 0u);
  return c;
}

shell::WindowConfig selection_window_config(unsigned index, const window::Monitor& m) {
  // A scale of zero or below counts as 1, so the divisions below stay finite. A monitor 3840
  // pixels wide at scale 2 gets a window 1920 logical units wide.
  const double scale = m.scale > 0 ? m.scale : 1.0;
  shell::WindowConfig c;
  c.label = kSelectionWindowPrefix + std::to_string(index);
  c.url = "selection.html";
  c.page = "selection.html";
  c.title = "Screen Capture";
  c.x = m.bounds.x;  // positions are physical, sizes logical
  c.y = m.bounds.y;
  c.width = m.bounds.width / scale;
  c.height = m.bounds.height / scale;
  c.resizable = false;
  // Created hidden; start_screen_capture shows it after a short wait.
  c.visible = false;
  c.transparent = true;
  c.decorations = false;
  c.always_on_top = true;
  c.skip_taskbar = true;
  c.shadow = false;
  c.focus = true;
  return c;
}

void close_selection_windows(shell::App& app) {
  for (const auto& w : app.windows())
    if (w->label().rfind(kSelectionWindowPrefix, 0) == 0) (void)w->close();
}

// Ends a selection without a result. The lock covers just the clearing of the images and is
// released before the event goes out.
void close_overlay_window(shell::App& app, CaptureState& state) {
  close_selection_windows(app);
  {
    std::lock_guard lock(state.mu);
    state.monitors.clear();
  }
  state.active = false;
  if (app.get_window("main")) app.emit("capture-closed", nullptr);
}

namespace {
constexpr auto kStartPoll = std::chrono::milliseconds(10);
// A start takes a few hundred milliseconds; one that is not done by then is stuck.
constexpr auto kStartWaitLimit = std::chrono::seconds(10);

// Clears the flag on every way out of a start, early error returns included. It is made only after
// the exchange has won the flag, so a start that times out waiting leaves the running one's flag
// alone.
class StartingMark {
 public:
  explicit StartingMark(std::atomic<bool>& flag) : flag_(flag) {}
  ~StartingMark() { flag_.store(false); }
  StartingMark(const StartingMark&) = delete;
  StartingMark& operator=(const StartingMark&) = delete;

 private:
  std::atomic<bool>& flag_;
};
}  // namespace

shell::Task<base::Result<void>> start_screen_capture(shell::App& app, window::Display& display, ScreenGrabber& grabber,
                                                     CaptureState& state) {
  // Starts run one at a time: two at once would close and open each other's windows halfway.
  // A start that finds another one running waits for it, then replaces its selection.
  const auto deadline = std::chrono::steady_clock::now() + kStartWaitLimit;
  // exchange sets the flag and tells whether it was already set in one step, so of several waiting
  // starts just one gets through.
  while (state.starting.exchange(true)) {
    if (std::chrono::steady_clock::now() >= deadline)
      co_return base::err("Failed to start screen capture: another start did not finish");
    co_await shell::Runtime::sleep(kStartPoll);
  }
  StartingMark mark(state.starting);

  // One monitor list places the selection windows and names the images, so they always agree.
  auto monitors = display.monitors();
  if (!monitors) co_return base::err("Failed to get monitors: ", monitors.message());
  if (monitors->empty()) co_return base::err("No monitors found");

  // A selection that is still open is closed before the grab, so its windows are gone from the new
  // images. close_overlay_window resets active, hence the second assignment.
  if (state.active.exchange(true)) {
    close_overlay_window(app, state);
    state.active = true;
  }

  std::vector<shell::Rect> rects;
  for (const auto& m : *monitors) rects.push_back(m.bounds);
  auto images = co_await grab_unprotected(app, grabber, rects, nullptr);
  // Built apart from the shared state and moved in whole under the lock, so a monitor that fails
  // halfway leaves no partial set behind. No co_await happens while the lock is held.
  std::map<unsigned, MonitorInfo> fresh;
  for (unsigned i = 0; i < images.size(); ++i) {
    if (!images[i]) {
      state.active = false;
      co_return base::err("Failed to capture monitor ", std::to_string(i), ": ", images[i].message());
    }
    fresh.emplace(i, std::move(images[i]).value());
  }
  {
    std::lock_guard lock(state.mu);
    state.monitors = std::move(fresh);
  }

  // The new windows reuse the labels of earlier ones, so leftovers go first, including those for
  // which active was already false.
  close_selection_windows(app);
  std::optional<shell::WindowPtr> first_primary;
  for (unsigned i = 0; i < monitors->size(); ++i) {
    const auto& m = (*monitors)[i];
    auto w = app.create_window(selection_window_config(i, m));
    if (!w) {
      state.active = false;
      co_return base::err("Failed to create overlay window ", std::to_string(i), ": ", w.message());
    }
    co_await shell::Runtime::sleep(std::chrono::milliseconds(100));
    (void)(*w)->show();
    (void)(*w)->set_always_on_top(true);
    if (m.primary) {
      (void)(*w)->set_focus();
      if (!first_primary) first_primary = *w;
    }
  }
  co_await shell::Runtime::sleep(std::chrono::milliseconds(100));
  // Windows shown after the primary one may have taken the focus, so it is given back once all are
  // up.
  if (first_primary) (void)(*first_primary)->set_focus();
  co_return base::Result<void>{};
}

// Crops the stored image, not the live screen, so the result shows what was visible when the
// selection started. An unknown index, an empty rectangle or a failed encoding returns early with
// the images and windows kept, so the user can try again.
base::Result<std::string> capture_selected_area(shell::App& app, CaptureState& state, const SelectionCoords& coords,
                                                unsigned monitor_index) {
  std::string text;
  {
    std::lock_guard lock(state.mu);
    auto it = state.monitors.find(monitor_index);
    if (it == state.monitors.end())
      return base::err("No captured image found for monitor ", std::to_string(monitor_index));
    // Validate before anything is dropped, so a bad rectangle leaves the selection usable.
    auto c = clamp_selection(coords, it->second.width, it->second.height);
    if (!c) return base::err("Invalid selection dimensions");
    auto png = encode_png_base64(crop(it->second, c->x, c->y, c->width, c->height));
    if (!png) return base::err("Failed to encode to PNG: ", png.message());
    text = std::move(png).value();
    // One result ends the selection for all monitors; a second call finds no image and gets the
    // error above.
    state.monitors.clear();
  }
  close_selection_windows(app);
  app.emit("captured-selection", text);
  state.active = false;
  return text;
}

}  // namespace tavelin::capture

namespace shell {
// Accepts an array in the order x, y, width, height or an object with those names: [10, 20, 300,
// 200] equals x 10, y 20, width 300, height 200. Range checks against the image are left to
// clamp_selection.
base::Result<tavelin::capture::SelectionCoords> WireReader<tavelin::capture::SelectionCoords>::read(const Json& v) {
  tavelin::capture::SelectionCoords c;
  if (v.is_array()) {
    if (v.size() != 4)
      return base::err("invalid length ", std::to_string(v.size()),
                       ", expected struct SelectionCoords with 4 elements");
    BASE_TRY(c.x, WireReader<std::uint32_t>::read(v[0]));
    BASE_TRY(c.y, WireReader<std::uint32_t>::read(v[1]));
    BASE_TRY(c.width, WireReader<std::uint32_t>::read(v[2]));
    BASE_TRY(c.height, WireReader<std::uint32_t>::read(v[3]));
    return c;
  }
  BASE_TRY_VOID(expect_record(v, "SelectionCoords"));
  BASE_TRY(c.x, read_field<std::uint32_t>(v, "x"));
  BASE_TRY(c.y, read_field<std::uint32_t>(v, "y"));
  BASE_TRY(c.width, read_field<std::uint32_t>(v, "width"));
  BASE_TRY(c.height, read_field<std::uint32_t>(v, "height"));
  return c;
}
}  // namespace shell
