#pragma once
#include <shortcuts/key_grabber.h>

#include <memory>

namespace tavelin::shortcuts {
// Grabs keys on the X11 root window of a connection of its own (each NumLock/CapsLock variant),
// with detectable auto-repeat so releases are real releases. Its events are read by a thread of
// its own. In a Wayland session or without a display it registers nothing and every
// registration fails with a text that says why.
std::shared_ptr<KeyGrabber> make_x11_key_grabber();
}  // namespace tavelin::shortcuts
