/*
 * Turns shortcut text into an Accelerator, which is a set of modifier bits plus one canonical key
 * name, and back into text. parse_accelerator splits the text at "+" and offers each part first to
 * modifier and then to key_name, so "ctrl+a" and "Control+KeyA" give equal values.
 * parse_global_accelerator runs the same parser and then check_global, which demands more of a
 * shortcut that is to be grabbed system-wide. The functions share only constant tables, and bad
 * text comes back as an error result.
 */
#include <shortcuts/accelerator.h>

#include <base/text.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <vector>

namespace tavelin::shortcuts {
namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which
// non-ASCII bytes have where char is signed.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// key_name compares `name` with lowered text, so an entry with a capital in `name` would not
// match. Each canonical key also appears in lower case as a name, which lets the output of
// to_string be parsed again; keep that when adding a key.
struct Alias {
  std::string_view name;  // lower case
  std::string_view key;   // canonical
};

// Named keys; letters, digits, F1-F24 and the "KeyA"/"Digit1"/"NumpadN" forms are handled in code.
// clang-format off
constexpr std::array kNamed = {
    Alias{"space", "Space"},         Alias{"enter", "Enter"},           Alias{"return", "Enter"},
    Alias{"tab", "Tab"},             Alias{"backspace", "Backspace"},   Alias{"delete", "Delete"},
    Alias{"del", "Delete"},          Alias{"insert", "Insert"},         Alias{"ins", "Insert"},
    Alias{"esc", "Escape"},          Alias{"escape", "Escape"},         Alias{"up", "Up"},
    Alias{"arrowup", "Up"},          Alias{"down", "Down"},             Alias{"arrowdown", "Down"},
    Alias{"left", "Left"},           Alias{"arrowleft", "Left"},        Alias{"right", "Right"},
    Alias{"arrowright", "Right"},    Alias{"home", "Home"},             Alias{"end", "End"},
    Alias{"pageup", "PageUp"},       Alias{"pagedown", "PageDown"},     Alias{"backslash", "Backslash"},
    Alias{"\\", "Backslash"},        Alias{"slash", "Slash"},           Alias{"/", "Slash"},
    Alias{"comma", "Comma"},         Alias{",", "Comma"},               Alias{"period", "Period"},
    Alias{".", "Period"},            Alias{"minus", "Minus"},           Alias{"-", "Minus"},
    Alias{"equal", "Equal"},         Alias{"equals", "Equal"},          Alias{"=", "Equal"},
    Alias{"plus", "Plus"},           Alias{"+", "Plus"},                Alias{"bracketleft", "BracketLeft"},
    Alias{"[", "BracketLeft"},       Alias{"bracketright", "BracketRight"}, Alias{"]", "BracketRight"},
    Alias{"semicolon", "Semicolon"}, Alias{";", "Semicolon"},           Alias{"quote", "Quote"},
    Alias{"'", "Quote"},             Alias{"grave", "Backquote"},       Alias{"backquote", "Backquote"},
    Alias{"`", "Backquote"},         Alias{"printscreen", "PrintScreen"}, Alias{"print", "PrintScreen"},
    Alias{"pause", "Pause"},         Alias{"scrolllock", "ScrollLock"}, Alias{"capslock", "CapsLock"},
    Alias{"numlock", "NumLock"},     Alias{"numpadadd", "NumpadAdd"},   Alias{"numpadsubtract", "NumpadSubtract"},
    Alias{"numpadmultiply", "NumpadMultiply"}, Alias{"numpaddivide", "NumpadDivide"},
    Alias{"numpaddecimal", "NumpadDecimal"},   Alias{"numpadenter", "NumpadEnter"},
    Alias{"volumeup", "AudioVolumeUp"},        Alias{"audiovolumeup", "AudioVolumeUp"},
    Alias{"volumedown", "AudioVolumeDown"},    Alias{"audiovolumedown", "AudioVolumeDown"},
    Alias{"volumemute", "AudioVolumeMute"},    Alias{"audiovolumemute", "AudioVolumeMute"},
    Alias{"mediaplaypause", "MediaPlayPause"}, Alias{"mediastop", "MediaStop"},
    Alias{"medianexttrack", "MediaTrackNext"}, Alias{"mediatracknext", "MediaTrackNext"},
    Alias{"mediaprevioustrack", "MediaTrackPrevious"}, Alias{"mediatrackprevious", "MediaTrackPrevious"},
};
// clang-format on

using ModifierName = std::pair<std::string_view, std::uint8_t>;
// Names are matched in lower case. The "command or control" spellings mean Control here, while
// "cmd" alone means Super: "CmdOrCtrl+S" becomes Ctrl+S, but "Cmd+S" becomes Super+S.
constexpr ModifierName kModifiers[] = {
    {"shift", kShift},
    {"ctrl", kControl},
    {"control", kControl},
    {"commandorcontrol", kControl},
    {"commandorctrl", kControl},
    {"cmdorctrl", kControl},
    {"cmdorcontrol", kControl},
    {"alt", kAlt},
    {"option", kAlt},
    {"altgr", kAltGr},
    {"super", kSuper},
    {"cmd", kSuper},
    {"command", kSuper},
    {"meta", kSuper},
    {"win", kSuper},
};

// Expects text that is already lowered. nullopt tells the parser to try the part as a key instead.
std::optional<std::uint8_t> modifier(std::string_view lowered) {
  for (auto [name, bit] : kModifiers)
    if (name == lowered) return bit;
  return std::nullopt;
}

// Tries the general forms by length and prefix, then the table, and gives nullopt for an unknown
// name. "a" and "KeyA" both give "A", and "Digit5" gives "5".
std::optional<std::string> key_name(std::string_view raw) {
  std::string l = lower(raw);
  if (l.size() == 1 && std::isalpha(static_cast<unsigned char>(l[0])))
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(l[0]))));
  if (l.size() == 1 && std::isdigit(static_cast<unsigned char>(l[0]))) return l;
  if (l.size() == 4 && l.rfind("key", 0) == 0 && std::isalpha(static_cast<unsigned char>(l[3])))
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(l[3]))));
  if (l.size() == 6 && l.rfind("digit", 0) == 0 && std::isdigit(static_cast<unsigned char>(l[5]))) return l.substr(5);
  // The exact length admits a single digit, so "numpad5" gives "Numpad5" while "numpad12" stays
  // unknown. Names such as "numpadadd" are left to the table.
  if (l.size() == 7 && (l.rfind("numpad", 0) == 0) && std::isdigit(static_cast<unsigned char>(l[6])))
    return "Numpad" + l.substr(6);
  // At most two digits get in, so std::stoi cannot overflow. "f5" gives "F5", "f25" is refused by
  // the range test, and "f05" fails the leading-zero test and is not in the table either. A lone
  // "f" was already taken as a letter.
  if (l.size() >= 2 && l.size() <= 3 && l[0] == 'f' &&
      std::all_of(l.begin() + 1, l.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
      l[1] != '0') {
    int n = std::stoi(l.substr(1));
    if (n >= 1 && n <= 24) return "F" + std::to_string(n);
    return std::nullopt;
  }
  for (const auto& a : kNamed)
    if (a.name == l) return std::string(a.key);
  return std::nullopt;
}

}  // namespace

// The order of the modifiers is fixed whatever order the text had, so equal accelerators print
// alike: "shift+ctrl+a" prints as "Ctrl+Shift+A". The plus key prints as "Plus", which keeps "+" a
// pure separator.
std::string Accelerator::to_string() const {
  std::string out;
  auto add = [&](std::uint8_t bit, const char* name) {
    if (modifiers & bit) {
      out += name;
      out += '+';
    }
  };
  add(kControl, "Ctrl");
  add(kAlt, "Alt");
  add(kAltGr, "AltGr");
  add(kShift, "Shift");
  add(kSuper, "Super");
  return out + key;
}

bool is_key_name(std::string_view name) { return key_name(name).has_value(); }

base::Result<Accelerator> parse_accelerator(std::string_view text) {
  std::string_view t = base::trim(text);
  if (t.empty()) return base::err("empty shortcut");

  // Split at "+"; a "+" that ends the text right after another "+" (or stands alone) is the key.
  std::vector<std::string_view> parts;
  // For "Ctrl++" the last two characters are cut off, leaving "Ctrl" to be split and "Plus" as the
  // key. "Ctrl+" does not end in "++", so it splits into "Ctrl" and an empty part, which is
  // refused below.
  std::string_view rest = t;
  bool plus_key = false;
  if (rest == "+") {
    plus_key = true;
    rest = {};
  } else if (rest.size() >= 2 && rest.substr(rest.size() - 2) == "++") {
    plus_key = true;
    rest.remove_suffix(2);
  }
  if (!rest.empty() || !plus_key) {
    std::size_t start = 0;
    for (;;) {
      std::size_t pos = rest.find('+', start);
      parts.push_back(
          base::trim(rest.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start)));
      if (pos == std::string_view::npos) break;
      start = pos + 1;
    }
  }

  Accelerator acc;
  std::optional<std::string> key;
  if (plus_key) key = "Plus";
  for (std::string_view part : parts) {
    if (part.empty()) return base::err("empty key name in `", std::string(t), "`");
    // Modifiers are tried before keys and may stand anywhere, even after the key. Repeating one is
    // harmless, since the bit is simply set again.
    if (auto bit = modifier(lower(part))) {
      acc.modifiers |= *bit;
      continue;
    }
    auto k = key_name(part);
    if (!k) return base::err("unknown key `", std::string(part), "`");
    // A plus key found earlier counts too, so "A++" is refused here.
    if (key) return base::err("more than one key in `", std::string(t), "`");
    key = std::move(*k);
  }
  if (!key) return base::err("no key after the modifiers in `", std::string(t), "`");
  acc.key = std::move(*key);
  return acc;
}

base::Result<void> check_global(const Accelerator& acc) {
  // Shift is left out on purpose: "Shift+A" fails here, while "Ctrl+Shift+A" passes.
  if (acc.modifiers & (kControl | kAlt | kSuper)) return {};
  const std::string_view k = acc.key;
  // Relies on canonical names: the letter key "F" has length 1 and so is not mistaken for a
  // function key, and "F5" passes without a modifier.
  const bool function_key = k.size() >= 2 && k[0] == 'F' && std::isdigit(static_cast<unsigned char>(k[1]));
  const bool media_key = k.starts_with("Audio") || k.starts_with("Media");
  if (function_key || media_key) return {};
  return base::err("a global shortcut needs Ctrl, Alt or Super, unless its key is F1-F24 or a media key");
}

base::Result<Accelerator> parse_global_accelerator(std::string_view text) {
  BASE_TRY(auto acc, parse_accelerator(text));
  BASE_TRY_VOID(check_global(acc));
  return acc;
}

}  // namespace tavelin::shortcuts
