#pragma once
// Screenshots the pages take without asking: the monitor under the calling window, and the
// calling window's own region for bug reports. Content protection has no X11 equivalent; the
// program keeps the flag and leaves protected windows out of its own screenshots by hiding them
// for the grab.
#include <base/result.h>
#include <capture/screen_grabber.h>
#include <shell/app.h>
#include <shell/runtime.h>
#include <window/display.h>

#include <chrono>
#include <vector>

namespace tavelin::capture {

// How long the desktop needs to repaint what a hidden window covered.
inline constexpr std::chrono::milliseconds kHideSettle{120};
inline constexpr std::chrono::milliseconds kUnprotectPause{200};

// The crop of a window out of its monitor's image, in image pixels: the part of the window that
// lies on the monitor (a zero-sized window counts as one pixel). None when nothing of it does.
struct Crop {
  std::uint32_t x, y, width, height;
  bool operator==(const Crop&) const = default;
};
std::optional<Crop> window_crop(const window::WindowRect& win, const shell::Rect& monitor, std::uint32_t image_width,
                                std::uint32_t image_height);

// Hides the visible content-protected windows other than `except`; returns the ones it hid.
std::vector<shell::WindowPtr> hide_protected_windows(shell::App& app, const shell::Window* except);
void show_windows(const std::vector<shell::WindowPtr>& windows);

// Grabs rectangles on the blocking pool with the protected windows hidden for the time of the
// grab: one result per rectangle, ending at the first failure. A grab that throws gives
// "Task panicked: {}".
shell::Task<std::vector<base::Result<Image>>> grab_unprotected(shell::App& app, ScreenGrabber& grabber,
                                                               std::vector<shell::Rect> rects,
                                                               const shell::Window* except);

shell::Task<base::Result<std::string>> capture_to_base64(shell::App& app, window::Display& display,
                                                         ScreenGrabber& grabber, shell::WindowPtr window);
// The blocking body of the bug-report screenshot.
base::Result<std::string> capture_window_region_base64(window::Display& display, ScreenGrabber& grabber,
                                                       const window::WindowRect& rect);
shell::Task<base::Result<std::string>> capture_bug_report_screenshot(shell::App& app, window::Display& display,
                                                                     ScreenGrabber& grabber, shell::WindowPtr window,
                                                                     bool restore_protected);
base::Result<void> set_window_content_protected(shell::Window& window, bool on);

}  // namespace tavelin::capture
