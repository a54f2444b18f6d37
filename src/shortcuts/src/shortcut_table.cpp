/*
 * Keeps the grabbed keys in step with the table the pages send, and carries out the action when a
 * key fires. update_shortcuts parses the whole config, releases the old grabs, makes the new ones
 * and stores those that succeeded in RegisteredShortcuts. handle_shortcut_event reads that same
 * object to get from an accelerator to an action, then starts or stops a window move or calls
 * handle_shortcut_action. The WireReader specializations at the end build the config from JSON.
 */
#include <shortcuts/shortcut_table.h>

#include <base/log.h>
#include <base/text.h>
#include <window/dashboard.h>
#include <window/diagnostics.h>

#include <algorithm>
#include <cctype>

namespace tavelin::shortcuts {
namespace {

using window::print_error_line;

constexpr std::string_view kMovePrefix = "move_window_";
// Each word serves twice: as the key name after the modifier, where "up" parses to the Up key, and
// as the ending of the action name. A word added here must be known to the parser and to the
// window-move code.
constexpr const char* kMoveDirections[] = {"up", "down", "left", "right"};

// "move_window" itself, without the last underscore, is not a move action; only the expanded names
// such as "move_window_up" are.
bool is_move_action(const std::string& action) {
  return action.size() >= kMovePrefix.size() && action.compare(0, kMovePrefix.size(), kMovePrefix) == 0;
}

struct Pending {
  std::string action;
  std::string accelerator;
  Accelerator parsed;
};

// Without a "main" window the event is dropped.
void emit_if_main(shell::App& app, const std::string& event, const base::Json& payload) {
  if (app.get_window("main")) app.emit(event, payload);
}

}  // namespace

std::map<std::string, std::string> RegisteredShortcuts::snapshot() const {
  std::lock_guard lock(mu_);
  return entries_;
}

void RegisteredShortcuts::replace(std::map<std::string, std::string> entries) {
  std::lock_guard lock(mu_);
  entries_ = std::move(entries);
}

bool RegisteredShortcuts::empty() const {
  std::lock_guard lock(mu_);
  return entries_.empty();
}

// Compares parsed values, not text, so an entry stored as "control+keya" is found for Ctrl+A. If
// two entries parse alike, the first action in map order wins.
std::optional<std::string> RegisteredShortcuts::action_for(const Accelerator& acc) const {
  std::lock_guard lock(mu_);
  for (const auto& [action, text] : entries_) {
    auto parsed = parse_accelerator(text);
    if (parsed && *parsed == acc) return action;
  }
  return std::nullopt;
}

base::Result<void> update_shortcuts(shell::App& app, KeyGrabber& keys, RegisteredShortcuts& registered,
                                    window::MoveWindowState& moves, const ShortcutsConfig& config) {
  print_error_line("Updating shortcuts with " + std::to_string(config.bindings.size()) + " bindings");

  // Everything is parsed before anything changes: one bad key leaves the old table in force.
  std::vector<Pending> pending;
  for (const auto& [action, binding] : config.bindings) {
    // Disabled bindings and those without a key are skipped before parsing, so a bad key in a
    // disabled binding does no harm.
    if (!binding.enabled || binding.key.empty()) continue;
    // This binding holds modifiers only and expands to four shortcuts: "ctrl+shift" gives
    // "ctrl+shift+up" for move_window_up, and likewise for the other directions. "shift" alone
    // fails, because "shift+up" is no valid global shortcut.
    if (action == "move_window") {
      std::string modifier(base::trim(binding.key));
      if (modifier.empty()) continue;
      for (const char* direction : kMoveDirections) {
        std::string accelerator = modifier + "+" + direction;
        auto parsed = parse_global_accelerator(accelerator);
        if (!parsed) {
          std::string text = "Invalid shortcut '" + accelerator + "' for move_window: " + parsed.message();
          print_error_line(text);
          return base::Error{text};
        }
        pending.push_back({"move_window_" + std::string(direction), accelerator, *parsed});
      }
      continue;
    }
    auto parsed = parse_global_accelerator(binding.key);
    if (!parsed) {
      std::string text = "Invalid shortcut '" + binding.key + "' for action '" + action + "': " + parsed.message();
      print_error_line(text);
      return base::Error{text};
    }
    pending.push_back({action, binding.key, *parsed});
  }

  // Must come before the table changes: a release is matched to its action through the table, so a
  // move whose key is gone from it would get no stop from that release.
  window::stop_all_move_windows(moves);

  // The old grabs all go before any new one is made. Otherwise swapping Ctrl+A and Ctrl+B between
  // two actions would fail, as each key would still be registered. A failed release is printed and
  // the loop goes on.
  for (const auto& [action, accelerator] : registered.snapshot()) {
    auto parsed = parse_accelerator(accelerator);
    if (!parsed) continue;
    if (auto r = keys.unregister_shortcut(*parsed))
      print_error_line("Unregistered shortcut: " + action + " -> " + accelerator);
    else print_error_line("Failed to unregister shortcut " + accelerator + ": " + r.message());
  }

  std::map<std::string, std::string> now;
  std::vector<RegistrationFailure> failures;
  // A refusal does not end the loop. When two actions share an accelerator, the first in map order
  // gets it and the second lands in `failures`.
  for (const auto& p : pending) {
    if (auto r = keys.register_shortcut(p.parsed)) {
      print_error_line("Registered shortcut: " + p.action + " -> " + p.accelerator);
      now[p.action] = p.accelerator;
    } else {
      print_error_line("Failed to register " + p.action + " shortcut: " + r.message());
      failures.push_back({p.action, p.accelerator, r.message()});
    }
  }
  // Holds just the grabs that succeeded, so the next update releases exactly these.
  registered.replace(std::move(now));

  if (failures.empty()) return {};
  base::Json payload = base::Json::array();
  std::string text;
  for (const auto& f : failures) {
    // Each entry is a list of three strings: action, accelerator, error.
    payload.push_back({f.action, f.accelerator, f.error});
    if (!text.empty()) text += "; ";
    text += f.action + " (" + f.accelerator + ") - " + f.error;
  }
  base::log::warn("tavelin::shortcuts", "some shortcuts could not be registered", {{"failures", text}});
  emit_if_main(app, "shortcut-registration-error", payload);
  // An error here does not mean that nothing changed: the shortcuts that could be registered are
  // active and stay so.
  return base::err("Some shortcuts could not be registered: ", text);
}

// Modifiers alone, such as "ctrl+shift", give false here, although a move_window binding takes
// them.
bool validate_shortcut_key(const std::string& key) {
  // The same rule as update_shortcuts, so a key the settings accept is one the table takes.
  auto parsed = parse_global_accelerator(key);
  if (!parsed) print_error_line("Invalid shortcut '" + key + "': " + parsed.message());
  return parsed.ok();
}

// Grabs no keys itself; that happens when update_shortcuts runs with a config.
base::Result<void> setup_global_shortcuts(shell::App& app) {
  if (!app.state<RegisteredShortcuts>()) return base::err("RegisteredShortcuts state is not registered");
  print_error_line("Global shortcuts state initialized, waiting for frontend config");
  return {};
}

void handle_shortcut_event(shell::App& app, const std::shared_ptr<window::Display>& display, const Accelerator& acc,
                           KeyState state) {
  auto registered = app.state<RegisteredShortcuts>();
  if (!registered) return;
  auto action = registered->action_for(acc);
  // Accelerators that are not in the table, such as ones a page registered through the plugin, end
  // here without any action.
  if (!action) return;
  const bool move = is_move_action(*action);
  auto moves = app.state<window::MoveWindowState>();
  if (state == KeyState::pressed) {
    if (move) {
      // The prefix is 12 characters long, so "move_window_left" passes on "left".
      if (moves) window::start_move_window(app, display, *moves, action->substr(kMovePrefix.size()));
      return;
    }
    print_error_line("Shortcut triggered: " + *action);
    // Ordinary actions run on the press; their release is ignored, while a move lasts until its
    // release.
    handle_shortcut_action(app, *display, *action);
  } else if (move && moves) {
    window::stop_move_window(*moves, action->substr(kMovePrefix.size()));
  }
}

void handle_shortcut_action(shell::App& app, window::Display& display, const std::string& action) {
  const base::Json empty = base::Json::object();
  // Handled before the main window is looked up, so the dashboard can be toggled without one. A
  // missing dashboard is created, a visible one hidden, a hidden one shown and focused.
  if (action == "toggle_dashboard") {
    auto dash = app.get_window(window::kDashboardLabel);
    if (!dash) {
      if (auto r = window::show_dashboard_window(app, display))
        print_error_line("Dashboard window created and shown successfully");
      else print_error_line("Failed to create/show dashboard window: " + r.message());
      return;
    }
    auto visible = dash->is_visible();
    if (!visible) {
      print_error_line("Failed to check dashboard visibility: " + visible.message());
      return;
    }
    if (*visible) {
      if (auto r = dash->hide(); !r) print_error_line("Failed to hide dashboard window: " + r.message());
      return;
    }
    if (auto r = dash->show(); !r) print_error_line("Failed to show dashboard window: " + r.message());
    if (auto r = dash->set_focus(); !r) print_error_line("Failed to focus dashboard window: " + r.message());
    return;
  }

  auto main = app.get_window("main");
  if (!main) return;

  if (action == "screenshot") {
    app.emit("trigger-screenshot", empty);
  } else if (action == "focus_input") {
    auto visible = main->is_visible();
    // The first test asks whether the query worked, the second what it answered. If the visibility
    // is unknown, the window is not shown, but focus and the event still follow.
    if (visible && !*visible) (void)main->show();
    (void)main->set_focus();
    app.emit("focus-text-input", empty);
  } else if (action == "system_audio") {
    auto visible = main->is_visible();
    if (visible && !*visible) {
      // A hidden window that cannot be shown stops the action before its event is sent; a failed
      // focus does not. A window already visible keeps its focus state.
      if (auto r = main->show(); !r) {
        print_error_line("Failed to show window: " + r.message());
        return;
      }
      if (auto r = main->set_focus(); !r) print_error_line("Failed to focus window: " + r.message());
    }
    app.emit("toggle-system-audio", empty);
  } else if (action == "audio_recording") {
    auto visible = main->is_visible();
    if (visible && !*visible) {
      // As for system_audio, except that a failed show returns without printing anything.
      if (!main->show()) return;
      if (auto r = main->set_focus(); !r) print_error_line("Failed to focus window: " + r.message());
    }
    app.emit("start-audio-recording", empty);
  } else if (action == "toggle_window") {
    auto visible = main->is_visible();
    if (!visible) {
      print_error_line("Failed to check window visibility: " + visible.message());
      return;
    }
    // Hiding sends no event; only the way back to visible asks the page to focus its text field.
    if (*visible) {
      if (auto r = main->hide(); !r) print_error_line("Failed to hide window: " + r.message());
      return;
    }
    if (auto r = main->show(); !r) print_error_line("Failed to show window: " + r.message());
    // Focusing the panel is what brings it forward for typing; there is no separate key-window
    // call on X11.
    if (auto r = main->set_focus(); !r) print_error_line("Failed to focus window: " + r.message());
    app.emit("focus-text-input", empty);
  } else {
    // Any other action name from the config is passed on to the pages, so new actions need no
    // change here.
    app.emit("custom-shortcut-triggered", base::Json{{"action", action}});
  }
}

}  // namespace tavelin::shortcuts

namespace shell {

base::Result<tavelin::shortcuts::ShortcutBinding> WireReader<tavelin::shortcuts::ShortcutBinding>::read(const Json& v) {
  tavelin::shortcuts::ShortcutBinding b;
  // The list form depends on position: action, key, enabled. ["screenshot", "ctrl+p", true] reads
  // the same as an object with those three fields.
  if (v.is_array()) {
    if (v.size() != 3)
      return base::err("invalid length ", std::to_string(v.size()),
                       ", expected struct ShortcutBinding with 3 elements");
    BASE_TRY(b.action, WireReader<std::string>::read(v[0]));
    BASE_TRY(b.key, WireReader<std::string>::read(v[1]));
    BASE_TRY(b.enabled, WireReader<bool>::read(v[2]));
    return b;
  }
  BASE_TRY_VOID(expect_record(v, "ShortcutBinding"));
  // The field has to be readable, yet update_shortcuts goes by the map key and not by this value.
  BASE_TRY(b.action, read_field<std::string>(v, "action"));
  BASE_TRY(b.key, read_field<std::string>(v, "key"));
  BASE_TRY(b.enabled, read_field<bool>(v, "enabled"));
  return b;
}

base::Result<tavelin::shortcuts::ShortcutsConfig> WireReader<tavelin::shortcuts::ShortcutsConfig>::read(const Json& v) {
  tavelin::shortcuts::ShortcutsConfig c;
  if (v.is_array()) {
    if (v.size() != 1)
      return base::err("invalid length ", std::to_string(v.size()), ", expected struct ShortcutsConfig with 1 element");
    // The extra parentheses are needed: the comma inside the map's template arguments would
    // otherwise split the macro's argument.
    BASE_TRY(c.bindings, (WireReader<std::map<std::string, tavelin::shortcuts::ShortcutBinding>>::read(v[0])));
    return c;
  }
  BASE_TRY_VOID(expect_record(v, "ShortcutsConfig"));
  BASE_TRY(c.bindings, (read_field<std::map<std::string, tavelin::shortcuts::ShortcutBinding>>(v, "bindings")));
  return c;
}

}  // namespace shell
