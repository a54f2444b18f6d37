#pragma once
// The "global-shortcut" plugin: installs the shortcut handler on the key component and answers
// the pages' is_registered / register / unregister ({"shortcut": text} or {"shortcuts": text or
// list of texts}).
#include <shell/plugin.h>
#include <shortcuts/key_grabber.h>
#include <window/display.h>

#include <memory>

namespace tavelin::shortcuts {
std::unique_ptr<shell::Plugin> make_global_shortcut_plugin(std::shared_ptr<KeyGrabber> keys,
                                                           std::shared_ptr<window::Display> display);
}  // namespace tavelin::shortcuts
