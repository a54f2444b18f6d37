#pragma once
#include <shortcuts/key_grabber.h>
#include <tavelin/command/table.h>
#include <window/display.h>

#include <memory>

namespace tavelin::shortcuts {
// update_shortcuts, validate_shortcut_key, get_registered_shortcuts, check_shortcuts_registered.
// They use the RegisteredShortcuts and MoveWindowState objects of the app's state registry.
void register_shortcut_commands(CommandTable& table, std::shared_ptr<KeyGrabber> keys,
                                std::shared_ptr<window::Display> display);
}  // namespace tavelin::shortcuts
