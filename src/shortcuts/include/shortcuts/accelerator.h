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

// An accelerator that may be grabbed for the whole desktop. A grab takes its key from every
// other program, so a key that types something (a letter, a digit, Space, Enter, an arrow; with
// Shift or AltGr too, which only pick the character) needs Ctrl, Alt or Super. Function keys
// F1-F24 and media keys type nothing and may stand alone.
base::Result<Accelerator> parse_global_accelerator(std::string_view text);
base::Result<void> check_global(const Accelerator& acc);

// True when `name` (any case) is a key name the parser accepts.
bool is_key_name(std::string_view name);

}  // namespace tavelin::shortcuts
