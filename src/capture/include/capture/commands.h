#pragma once
#include <capture/screen_grabber.h>
#include <tavelin/command/table.h>
#include <window/display.h>

#include <memory>

namespace tavelin::capture {
// start_screen_capture, capture_selected_area, close_overlay_window, capture_to_base64,
// capture_bug_report_screenshot, set_window_content_protected. The selection commands use the
// CaptureState object of the app's state registry.
void register_capture_commands(CommandTable& table, std::shared_ptr<window::Display> display,
                               std::shared_ptr<ScreenGrabber> grabber);
}  // namespace tavelin::capture
