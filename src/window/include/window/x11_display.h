#pragma once
#include <window/display.h>

#include <memory>

namespace tavelin::window {

// The X11 display layer on its own connection: monitors from XRandR 1.5 (XRRGetMonitors, which
// also lists monitors without an output), work areas from _NET_WORKAREA intersected with each
// monitor, the cursor from XQueryPointer, panel hints through EWMH. Without an X display (or in
// a Wayland session) every call fails with a text that says so. Safe to use from any thread.
std::shared_ptr<Display> make_x11_display();

// Why X11 services cannot work in this session, or an empty text when they can.
std::string x11_session_problem();

}  // namespace tavelin::window
