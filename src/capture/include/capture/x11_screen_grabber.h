#pragma once
#include <capture/screen_grabber.h>

#include <memory>

namespace tavelin::capture {
// Grabs the X11 root window through shared memory (MIT-SHM), falling back to XGetImage where the
// server does not share memory with us (a remote display). In a Wayland session or without a
// display every grab fails with a text that says so.
std::shared_ptr<ScreenGrabber> make_x11_screen_grabber();
}  // namespace tavelin::capture
