#pragma once
// The global-shortcut table sent by the pages: validation, registration, the actions and the
// keyboard moves of the "move_window" binding.
#include <base/result.h>
#include <shell/app.h>
#include <shortcuts/accelerator.h>
#include <shortcuts/key_grabber.h>
#include <tavelin/command/wire.h>
#include <window/display.h>
#include <window/move_window.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavelin::shortcuts {

struct ShortcutBinding {
  std::string action;
  std::string key;
  bool enabled = false;
};

struct ShortcutsConfig {
  std::map<std::string, ShortcutBinding> bindings;  // action -> binding; the key names the action
};

// The accelerator text under which each action is registered now.
class RegisteredShortcuts {
 public:
  std::map<std::string, std::string> snapshot() const;
  void replace(std::map<std::string, std::string> entries);
  bool empty() const;
  // The action whose accelerator parses to `acc`, visiting actions in order.
  std::optional<std::string> action_for(const Accelerator& acc) const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::string> entries_;
};

struct RegistrationFailure {
  std::string action;
  std::string accelerator;
  std::string error;
};

base::Result<void> update_shortcuts(shell::App& app, KeyGrabber& keys, RegisteredShortcuts& registered,
                                    window::MoveWindowState& moves, const ShortcutsConfig& config);
bool validate_shortcut_key(const std::string& key);
base::Result<void> setup_global_shortcuts(shell::App& app);

// Runs on the main thread for each press and release of a registered shortcut.
void handle_shortcut_event(shell::App& app, const std::shared_ptr<window::Display>& display, const Accelerator& acc,
                           KeyState state);
void handle_shortcut_action(shell::App& app, window::Display& display, const std::string& action);

}  // namespace tavelin::shortcuts

namespace shell {
template <>
struct WireReader<tavelin::shortcuts::ShortcutBinding> {
  static base::Result<tavelin::shortcuts::ShortcutBinding> read(const Json& v);
};
template <>
struct WireReader<tavelin::shortcuts::ShortcutsConfig> {
  static base::Result<tavelin::shortcuts::ShortcutsConfig> read(const Json& v);
};
}  // namespace shell
