#pragma once
// Region selection as a freeze-frame: every monitor is captured when the selection starts, one
// selection window opens over each monitor, and the chosen rectangle is cut from the stored image.
#include <base/result.h>
#include <capture/image.h>
#include <capture/screen_grabber.h>
#include <shell/app.h>
#include <shell/runtime.h>
#include <tavelin/command/wire.h>
#include <window/display.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>

namespace tavelin::capture {

inline constexpr const char* kSelectionWindowPrefix = "capture-overlay-";

struct SelectionCoords {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const SelectionCoords&) const = default;
};

using MonitorInfo = Image;  // one monitor's image, taken when the selection starts

class CaptureState {
 public:
  std::mutex mu;                             // guards `monitors`
  std::map<unsigned, MonitorInfo> monitors;  // by index in the monitor list
  std::atomic<bool> active{false};
  std::atomic<bool> starting{false};  // a start is grabbing and opening its windows
};

// The selection cut to the image: a rectangle reaching past the image ends at its edge, one that
// starts past it moves onto the last column or row. None for a zero width or height.
std::optional<SelectionCoords> clamp_selection(const SelectionCoords& sel, std::uint32_t image_width,
                                               std::uint32_t image_height);

shell::WindowConfig selection_window_config(unsigned index, const window::Monitor& monitor);

shell::Task<base::Result<void>> start_screen_capture(shell::App& app, window::Display& display, ScreenGrabber& grabber,
                                                     CaptureState& state);
base::Result<std::string> capture_selected_area(shell::App& app, CaptureState& state, const SelectionCoords& coords,
                                                unsigned monitor_index);
void close_overlay_window(shell::App& app, CaptureState& state);
void close_selection_windows(shell::App& app);

}  // namespace tavelin::capture

namespace shell {
template <>
struct WireReader<tavelin::capture::SelectionCoords> {
  static base::Result<tavelin::capture::SelectionCoords> read(const Json& v);
};
}  // namespace shell
