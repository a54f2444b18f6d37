/*
 * Checks how shortcut text becomes a set of modifier bits and one key name in a fixed spelling.
 * Tables list what parses and to what, then what is refused and with which message. The parse for
 * global shortcuts adds a rule about modifiers on top and passes plain parse errors on unchanged.
 * Equality and `to_string` work on the parsed form, so the spelling and order of the input no
 * longer matter there.
 */
#include <shortcuts/accelerator.h>

#include <gtest/gtest.h>

namespace tavelin::shortcuts {
namespace {

TEST(Accelerator, AcceptsEveryKeyThePagesSend) {
  struct Case {
    const char* text;
    std::uint8_t mods;
    const char* key;
  };
  // Cmd, Command, Super and Meta all give `kSuper`, but `CommandOrControl` and `CmdOrCtrl` give
  // `kControl`. Case and spaces around a part are ignored. In `ctrl++` the first plus separates
  // and the second is the key, so it equals `ctrl+plus`. A key may stand without modifiers, which
  // leaves the bits at 0.
  const Case cases[] = {
      {"ctrl+shift+d", kControl | kShift, "D"},
      {"cmd+shift+s", kSuper | kShift, "S"},
      {"CommandOrControl+Space", kControl, "Space"},
      {"CmdOrCtrl+K", kControl, "K"},
      {"Command+Option+I", kSuper | kAlt, "I"},
      {"ctrl+backslash", kControl, "Backslash"},
      {"alt+F12", kAlt, "F12"},
      {"super+f24", kSuper, "F24"},
      {"Control+Alt+Delete", kControl | kAlt, "Delete"},
      {"ctrl+return", kControl, "Enter"},
      {"ctrl+enter", kControl, "Enter"},
      {"ctrl+esc", kControl, "Escape"},
      {"cmd+up", kSuper, "Up"},
      {" ctrl + left ", kControl, "Left"},
      {"ctrl+ArrowDown", kControl, "Down"},
      {"shift+tab", kShift, "Tab"},
      {"ctrl+backspace", kControl, "Backspace"},
      {"ctrl+slash", kControl, "Slash"},
      {"ctrl+comma", kControl, "Comma"},
      {"ctrl+period", kControl, "Period"},
      {"ctrl+minus", kControl, "Minus"},
      {"ctrl+equal", kControl, "Equal"},
      {"ctrl+plus", kControl, "Plus"},
      {"ctrl++", kControl, "Plus"},
      {"ctrl+bracketleft", kControl, "BracketLeft"},
      {"ctrl+]", kControl, "BracketRight"},
      {"ctrl+semicolon", kControl, "Semicolon"},
      {"ctrl+quote", kControl, "Quote"},
      {"ctrl+grave", kControl, "Backquote"},
      {"ctrl+7", kControl, "7"},
      {"ctrl+KeyA", kControl, "A"},
      {"alt+Digit3", kAlt, "3"},
      {"meta+a", kSuper, "A"},
      {"altgr+e", kAltGr, "E"},
      {"F9", 0, "F9"},
      {"PrintScreen", 0, "PrintScreen"},
      {"ctrl+PageDown", kControl, "PageDown"},
      {"ctrl+Numpad5", kControl, "Numpad5"},
  };
  for (const auto& c : cases) {
    auto a = parse_accelerator(c.text);
    // Stops the test on a failure, because the lines below reach into the result.
    ASSERT_TRUE(a) << c.text << ": " << a.message();
    EXPECT_EQ(a->modifiers, c.mods) << c.text;
    EXPECT_EQ(a->key, c.key) << c.text;
  }
}

TEST(Accelerator, RefusesWhatIsNotOneKey) {
  struct Case {
    const char* text;
    const char* error;
  };
  // `ctrl` has no key part at all, while `ctrl+` has one that is empty, and the messages keep them
  // apart. `f0` and `f25` lie just outside the accepted F1 to F24. An unknown key is quoted as it
  // was typed, even when it is not ASCII.
  const Case cases[] = {
      {"", "empty shortcut"},
      {"   ", "empty shortcut"},
      {"ctrl", "no key after the modifiers in `ctrl`"},
      {"cmd+shift", "no key after the modifiers in `cmd+shift`"},
      {"ctrl+", "empty key name in `ctrl+`"},
      {"ctrl++shift", "empty key name in `ctrl++shift`"},
      {"ctrl+a+b", "more than one key in `ctrl+a+b`"},
      {"ctrl+hyperdrive", "unknown key `hyperdrive`"},
      {"ctrl+f0", "unknown key `f0`"},
      {"ctrl+f25", "unknown key `f25`"},
      {"ctrl+é", "unknown key `é`"},
  };
  for (const auto& c : cases) {
    auto a = parse_accelerator(c.text);
    ASSERT_FALSE(a) << c.text;
    EXPECT_EQ(a.message(), c.error);
  }
}

TEST(Accelerator, AGlobalShortcutNeedsAModifierThatTypesNothing) {
  // A grab of a key that types text would take that text from every other program.
  constexpr const char* kNeeds = "a global shortcut needs Ctrl, Alt or Super, unless its key is F1-F24 or a media key";
  struct Case {
    const char* text;
    bool ok;
  };
  // Shift and AltGr do not count, alone or together, since keys pressed with them still type text;
  // `ctrl+altgr+e` passes because of its Ctrl. Function and media keys pass with no modifier, and
  // `shift+F5` passes on its key alone. Keys such as `Up`, `Escape` and `PrintScreen` get no such
  // exception.
  const Case cases[] = {
      {"a", false},
      {"1", false},
      {"Space", false},
      {"Enter", false},
      {"Escape", false},
      {"Up", false},
      {"PrintScreen", false},
      {"Numpad5", false},
      {"shift+a", false},
      {"shift+up", false},
      {"altgr+e", false},
      {"shift+altgr+q", false},
      {"ctrl+a", true},
      {"alt+space", true},
      {"super+1", true},
      {"cmd+shift+s", true},
      {"ctrl+altgr+e", true},
      {"F1", true},
      {"f24", true},
      {"shift+F5", true},
      {"VolumeUp", true},
      {"AudioVolumeMute", true},
      {"MediaPlayPause", true},
      {"MediaTrackNext", true},
      {"mediaprevioustrack", true},
      {"MediaStop", true},
      {"VolumeDown", true},
  };
  for (const auto& c : cases) {
    auto a = parse_global_accelerator(c.text);
    EXPECT_EQ(a.ok(), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(a.message(), kNeeds) << c.text;
    }
  }
  // What does not parse keeps its own error.
  EXPECT_EQ(parse_global_accelerator("ctrl+nosuch").message(), "unknown key `nosuch`");
}

TEST(Accelerator, EqualityIgnoresSpellingAndOrder) {
  EXPECT_EQ(*parse_accelerator("shift+ctrl+D"), *parse_accelerator("Control+Shift+d"));
  EXPECT_EQ(*parse_accelerator("CommandOrControl+Return"), *parse_accelerator("ctrl+enter"));
  EXPECT_NE(*parse_accelerator("cmd+a"), *parse_accelerator("ctrl+a"));
  // The order written is fixed: Ctrl, Alt, Shift, Super, then the key, however the input was
  // ordered.
  EXPECT_EQ(parse_accelerator("shift+alt+ctrl+super+x")->to_string(), "Ctrl+Alt+Shift+Super+X");
  // Written text has to parse back to the same shortcut. The plus key is the hard case, as its
  // sign is also the separator.
  EXPECT_EQ(*parse_accelerator(parse_accelerator("ctrl++")->to_string()), *parse_accelerator("ctrl+plus"));
}

}  // namespace
}  // namespace tavelin::shortcuts
