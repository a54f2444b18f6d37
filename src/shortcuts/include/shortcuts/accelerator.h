#pragma once
// Accelerator texts as the pages send them: modifiers and one key joined by "+", any letter case
// ("ctrl+shift+d", "CommandOrControl+Space", "alt+F12", "ctrl+backslash", "ctrl++").
#include <base/result.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tavelin::shortcuts {

enum Modifier : std::uint8_t {
  kShift = 1 << 0,
  kControl = 1 << 1,
  kAlt = 1 << 2,
  kSuper = 1 << 3,
  kAltGr = 1 << 4,
};

struct Accelerator {
  std::uint8_t modifiers = 0;
  std::string key;  // canonical key name: "A", "7", "F12", "Space", "Up", "Backslash", ...
  bool operator==(const Accelerator&) const = default;
  // "Ctrl+Shift+D"
  std::string to_string() const;
};

// "cmd", "command", "super", "meta" and "win" are the Super key; "CommandOrControl" (and
// "CmdOrCtrl") is Control, as on every system but macOS; "option" is Alt.
base::Result<Accelerator> parse_accelerator(std::string_view text);

// True when `name` (any case) is a key name the parser accepts.
bool is_key_name(std::string_view name);

}  // namespace tavelin::shortcuts
