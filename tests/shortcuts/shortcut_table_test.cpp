/*
 * Drives the shortcut commands through a test app whose keyboard is a FakeKeyGrabber, so no key is
 * taken from a real desktop. Most tests send a table with update() and then compare the reply, the
 * table that get_registered_shortcuts returns, and the grabber's own record of calls. Tests of key
 * presses also build the global shortcut plugin on that same grabber, fire keys on it and pump the
 * backend before they look at events or at the overlay's position. Window actions and the plugin's
 * own commands are called directly, without a key press.
 */
#include "support/test_app.h"

#include <shortcuts/commands.h>
#include <shortcuts/plugin.h>
#include <shortcuts/shortcut_table.h>
#include <window/commands.h>

namespace tavelin::shortcuts {
namespace {

using test::TestApp;
using namespace std::chrono_literals;

// The parse result is dereferenced unchecked, so the text must parse. Keys that are meant to be
// refused go to the commands as plain strings instead.
Accelerator acc(const char* text) { return *parse_accelerator(text); }

// The object form of a binding; ArgumentShapes covers the array form. An entry with enabled =
// false is still sent, but ends up in no registration.
base::Json binding(const char* action, const char* key, bool enabled = true) {
  return {{"action", action}, {"key", key}, {"enabled", enabled}};
}

struct ShortcutTest : ::testing::Test {
  TestApp t;
  // One grabber serves both the commands and the plugins that tests build. That is why a shortcut
  // registered by update() can be fired here and reach the plugin.
  std::shared_ptr<FakeKeyGrabber> keys = std::make_shared<FakeKeyGrabber>();
  std::shared_ptr<shell::FakeWindow> main;
  // Events in order of arrival. An empty vector speaks for the names listened for in SetUp and no
  // others.
  std::vector<std::pair<std::string, base::Json>> events;

  void SetUp() override {
    t.build({}, [](shell::AppBuilder& b) { b.manage(std::make_shared<RegisteredShortcuts>()); });
    register_shortcut_commands(*t.table, keys, t.display);
    window::register_window_commands(*t.table, t.display);
    main = t.window("main", 500, 300);
    // The listener copies the pointer e, not the text. That is enough because e points to a string
    // literal, which outlives the app.
    for (const char* e : {"shortcut-registration-error", "trigger-screenshot", "focus-text-input",
                          "toggle-system-audio", "start-audio-recording", "custom-shortcut-triggered"})
      t.app->listen(e, [this, e](const base::Json& p) { events.emplace_back(e, p); });
  }
  shell::FakeReply update(base::Json bindings) {
    return t.call("main", "update_shortcuts",
                  {{"config", {{"bindings", bindings}, {"customActions", base::Json::array()}}}});
  }
  base::Json registered() { return t.call("main", "get_registered_shortcuts").value(); }
  std::vector<std::string> event_names() const {
    std::vector<std::string> out;
    for (const auto& [n, _] : events) out.push_back(n);
    return out;
  }
};

TEST_F(ShortcutTest, TableIsRegisteredWithMovesExpanded) {
  // Four entries give five registrations: the dashboard counts once, " ctrl " is trimmed and
  // expands to four arrow shortcuts, and the disabled screenshot and the empty focus_input key add
  // nothing and raise no error.
  auto r = update({{"toggle_dashboard", binding("toggle_dashboard", "ctrl+shift+d")},
                   {"move_window", binding("move_window", " ctrl ")},
                   {"screenshot", binding("screenshot", "ctrl+shift+s", false)},
                   {"focus_input", binding("focus_input", "")}});
  EXPECT_EQ(r.error(), "");
  // The registered table is keyed by action, in action order.
  EXPECT_EQ(registered(), (base::Json{{"move_window_down", "ctrl+down"},
                                      {"move_window_left", "ctrl+left"},
                                      {"move_window_right", "ctrl+right"},
                                      {"move_window_up", "ctrl+up"},
                                      {"toggle_dashboard", "ctrl+shift+d"}}));
  EXPECT_EQ(keys->registered().size(), 5u);
  EXPECT_TRUE(t.call("main", "check_shortcuts_registered").value().get<bool>());

  // A blank move modifier registers nothing and is no error.
  EXPECT_EQ(update({{"move_window", binding("move_window", "   ")}}).error(), "");
  // An empty table here also shows that the five shortcuts of the first update were given back.
  EXPECT_EQ(registered(), base::Json::object());
  EXPECT_TRUE(keys->registered().empty());
  EXPECT_FALSE(t.call("main", "check_shortcuts_registered").value().get<bool>());
}

TEST_F(ShortcutTest, ABadKeyChangesNothing) {
  ASSERT_EQ(update({{"screenshot", binding("screenshot", "ctrl+shift+s")},
                    {"move_window", binding("move_window", "ctrl")}})
                .error(),
            "");
  auto moves = t.app->state<window::MoveWindowState>();
  // Starts the move directly instead of by a key press, so that something is running which a
  // rejected update could wrongly stop.
  window::start_move_window(*t.app, t.display, *moves, "up");
  auto calls_before = keys->calls().size();

  // The screenshot entry is valid, but the table is taken as a whole: one bad key is enough to
  // turn it down.
  auto r = update({{"screenshot", binding("screenshot", "ctrl+shift+s")},
                   {"toggle_window", binding("toggle_window", "ctrl+nosuchkey")}});
  EXPECT_EQ(r.error(), "Invalid shortcut 'ctrl+nosuchkey' for action 'toggle_window': unknown key `nosuchkey`");
  // The direction is appended to the modifier text, so "ctrl+x" becomes "ctrl+x+up", which has two
  // keys, x and up. The message quotes the expanded text, not the one that was sent.
  auto bad_move = update({{"move_window", binding("move_window", "ctrl+x")}});
  EXPECT_EQ(bad_move.error(), "Invalid shortcut 'ctrl+x+up' for move_window: more than one key in `ctrl+x+up`");
  EXPECT_EQ(keys->calls().size(), calls_before);  // nothing unregistered, nothing registered
  // One screenshot plus the four moves from the first update.
  EXPECT_EQ(registered().size(), 5u);
  EXPECT_EQ(moves->running(), 1u);  // the held move goes on
  // No key release will end this move, so it is stopped by hand before the app goes away.
  window::stop_all_move_windows(*moves);
}

TEST_F(ShortcutTest, KeysThatTypeTextAreRefusedBeforeAnythingChanges) {
  ASSERT_EQ(update({{"screenshot", binding("screenshot", "ctrl+shift+s")}}).error(), "");
  const auto calls_before = keys->calls().size();
  const std::string needs = "a global shortcut needs Ctrl, Alt or Super, unless its key is F1-F24 or a media key";
  struct Case {
    base::Json bindings;
    std::string error;
  };
  // Shift is not enough as a modifier, since "shift+1" still types a character. A valid entry
  // beside a bad one does not save the table, and a move modifier is judged after its expansion,
  // with up as the direction reported.
  const Case cases[] = {
      {{{"toggle_window", binding("toggle_window", "a")}}, "Invalid shortcut 'a' for action 'toggle_window': " + needs},
      {{{"screenshot", binding("screenshot", "ctrl+shift+s")}, {"focus_input", binding("focus_input", "Enter")}},
       "Invalid shortcut 'Enter' for action 'focus_input': " + needs},
      {{{"x", binding("x", "shift+1")}}, "Invalid shortcut 'shift+1' for action 'x': " + needs},
      {{{"move_window", binding("move_window", "shift")}}, "Invalid shortcut 'shift+up' for move_window: " + needs},
  };
  for (const auto& c : cases) EXPECT_EQ(update(c.bindings).error(), c.error);
  EXPECT_EQ(keys->calls().size(), calls_before);
  EXPECT_EQ(registered(), (base::Json{{"screenshot", "ctrl+shift+s"}}));
  // Function and media keys type nothing: they may stand alone.
  EXPECT_EQ(update({{"screenshot", binding("screenshot", "F9")}, {"x", binding("x", "MediaPlayPause")}}).error(), "");
  EXPECT_EQ(registered(), (base::Json{{"screenshot", "F9"}, {"x", "MediaPlayPause"}}));
  EXPECT_EQ(t.call("main", "validate_shortcut_key", {{"key", "space"}}).value(), false);
  EXPECT_EQ(t.call("main", "validate_shortcut_key", {{"key", "F9"}}).value(), true);
}

TEST_F(ShortcutTest, PartialFailureReportsEachFailureAndKeepsTheRest) {
  keys->refuse(acc("ctrl+shift+m"), "Ctrl+Shift+M is already taken by another program");
  // Entries are registered in action order: audio_recording gets ctrl+shift+a, system_audio is
  // refused by the grabber, and toggle_window then finds ctrl+shift+a taken. One success and two
  // failures, each with its own reason.
  auto r = update({{"audio_recording", binding("audio_recording", "ctrl+shift+a")},
                   {"system_audio", binding("system_audio", "ctrl+shift+m")},
                   {"toggle_window", binding("toggle_window", "ctrl+shift+a")}});
  EXPECT_EQ(r.error(),
            "Some shortcuts could not be registered: system_audio (ctrl+shift+m) - Ctrl+Shift+M is already taken by "
            "another program; toggle_window (ctrl+shift+a) - Ctrl+Shift+A is already registered");
  EXPECT_EQ(registered(), (base::Json{{"audio_recording", "ctrl+shift+a"}}));
  // One event carries the whole batch of failures.
  ASSERT_EQ(event_names(), std::vector<std::string>{"shortcut-registration-error"});
  // Each failure is a list of action, key as it was sent, and reason. The reason spells the key in
  // its normal form, Ctrl+Shift+A.
  EXPECT_EQ(events[0].second,
            (base::Json{{"system_audio", "ctrl+shift+m", "Ctrl+Shift+M is already taken by another program"},
                        {"toggle_window", "ctrl+shift+a", "Ctrl+Shift+A is already registered"}}));
}

TEST_F(ShortcutTest, EachUpdateReplacesTheOldRegistrations) {
  ASSERT_EQ(update({{"screenshot", binding("screenshot", "ctrl+shift+s")}}).error(), "");
  ASSERT_EQ(update({{"screenshot", binding("screenshot", "alt+s")}}).error(), "");
  // A plus marks a registration and a minus its removal. The old shortcut goes before the new one
  // comes, so a new table can give the same keys to another action without clashing with the old
  // one.
  EXPECT_EQ(keys->calls(), (std::vector<std::string>{"+Ctrl+Shift+S", "-Ctrl+Shift+S", "+Alt+S"}));
  // An unregistration that fails is printed; the entry is forgotten all the same.
  keys->refuse_unregister(acc("alt+s"), "X said no");
  ASSERT_EQ(update(base::Json::object()).error(), "");
  EXPECT_EQ(registered(), base::Json::object());
}

TEST_F(ShortcutTest, NoEventWithoutTheOverlay) {
  keys->refuse(acc("ctrl+q"), "taken");
  ASSERT_TRUE(main->close());
  // The caller still gets the failure in the reply; closing the overlay costs only the event.
  EXPECT_NE(update({{"x", binding("x", "ctrl+q")}}).error(), "");
  EXPECT_TRUE(events.empty());
}

TEST_F(ShortcutTest, ArgumentShapes) {
  // The three-element array form of a binding and the one-element array form of the table.
  auto r = t.call("main", "update_shortcuts",
                  {{"config", base::Json::array({{{"screenshot", {"screenshot", "ctrl+shift+s", true}}}})}});
  EXPECT_EQ(r.error(), "");
  EXPECT_EQ(registered(), (base::Json{{"screenshot", "ctrl+shift+s"}}));
  // The missing action is reported before the key is judged, although a plain "x" would be refused
  // as well.
  EXPECT_EQ(t.call("main", "update_shortcuts", {{"config", {{"bindings", {{"a", {{"key", "x"}, {"enabled", true}}}}}}}})
                .error(),
            "invalid args `config` for command `update_shortcuts`: missing field `action`");
  EXPECT_EQ(t.call("main", "validate_shortcut_key", {{"key", "ctrl+shift+d"}}).value(), true);
  EXPECT_EQ(t.call("main", "validate_shortcut_key", {{"key", "cmd"}}).value(), false);
  EXPECT_EQ(t.call("main", "validate_shortcut_key").error(),
            "invalid args `key` for command `validate_shortcut_key`: command validate_shortcut_key missing required "
            "key key");
}

TEST_F(ShortcutTest, PressesRunActionsAndMovesFollowTheKey) {
  // Built on the fixture's grabber, so that the keys fired below land in this plugin.
  auto plugin = make_global_shortcut_plugin(keys, t.display);
  ASSERT_TRUE(t.app->add_plugin(std::move(plugin)));
  ASSERT_EQ(update({{"screenshot", binding("screenshot", "ctrl+shift+s")},
                    {"my_action", binding("my_action", "ctrl+shift+k")},
                    {"move_window", binding("move_window", "ctrl")}})
                .error(),
            "");
  keys->fire(acc("ctrl+shift+s"), KeyState::pressed);
  keys->fire(acc("ctrl+shift+s"), KeyState::released);  // releases of actions do nothing
  // The modifiers come in another order than in the table's "ctrl+shift+k" and must still match.
  keys->fire(acc("shift+ctrl+k"), KeyState::pressed);
  keys->fire(acc("alt+z"), KeyState::pressed);  // not in the table
  // Presses are checked only after the backend has been pumped, as are the moves further down.
  t.backend->pump();
  EXPECT_EQ(event_names(), (std::vector<std::string>{"trigger-screenshot", "custom-shortcut-triggered"}));
  // update() sends customActions empty, yet an action without handling of its own is still
  // announced by name.
  EXPECT_EQ(events[1].second, (base::Json{{"action", "my_action"}}));

  auto moves = t.app->state<window::MoveWindowState>();
  keys->fire(acc("ctrl+left"), KeyState::pressed);
  t.backend->pump();
  EXPECT_EQ(moves->running(), 1u);
  // The overlay starts at x = 500, so this waits until it stands at 476 or further left. It polls
  // because the move runs over time while the key is held.
  EXPECT_TRUE(t.pump_until([&] { return main->record().position.x <= 500 - 24; }));
  keys->fire(acc("ctrl+left"), KeyState::released);
  t.backend->pump();
  EXPECT_EQ(moves->running(), 0u);

  // A new table stops a held move; the release that follows finds nothing.
  keys->fire(acc("ctrl+up"), KeyState::pressed);
  t.backend->pump();
  EXPECT_EQ(moves->running(), 1u);
  ASSERT_EQ(update(base::Json::object()).error(), "");
  EXPECT_EQ(moves->running(), 0u);
}

TEST_F(ShortcutTest, AMoveKeyReleasedFromItsGrabWhileHeldStopsItsMove) {
  auto plugin = make_global_shortcut_plugin(keys, t.display);
  // add_plugin takes over ownership, so the pointer is fetched before the move. It stays good as
  // long as the app keeps the plugin.
  auto* raw = plugin.get();
  ASSERT_TRUE(t.app->add_plugin(std::move(plugin)));
  ASSERT_EQ(update({{"move_window", binding("move_window", "ctrl")}}).error(), "");
  auto moves = t.app->state<window::MoveWindowState>();
  keys->fire(acc("ctrl+down"), KeyState::pressed);
  t.backend->pump();
  ASSERT_EQ(moves->running(), 1u);

  // The page lets go of the grab; the key's own release will never come.
  std::optional<bool> ok;
  shell::Invocation inv;
  inv.command = "unregister";
  inv.payload = base::Json{{"shortcut", "ctrl+down"}};
  // ok stays empty until a reply comes, so comparing it with true checks both that handle()
  // answered at once and that it succeeded.
  inv.reply = shell::Responder([&](bool good, base::Json) { ok = good; });
  raw->handle(*t.app, "unregister", std::move(inv));
  ASSERT_EQ(ok, true);
  t.backend->pump();
  EXPECT_EQ(moves->running(), 0u);
  // The predicate is never true, so the loop is pumped for the whole time d.
  auto idle = [&](std::chrono::milliseconds d) { t.pump_until([] { return false; }, d); };
  idle(50ms);  // a step already under way may still land
  const int y = main->record().position.y;
  idle(100ms);
  EXPECT_EQ(main->record().position.y, y) << "the overlay kept moving";
}

TEST_F(ShortcutTest, WindowActions) {
  auto run = [&](const char* action) { handle_shortcut_action(*t.app, *t.display, action); };
  run("toggle_window");
  EXPECT_FALSE(main->record().visible);
  run("toggle_window");
  EXPECT_TRUE(main->record().visible);
  EXPECT_TRUE(main->record().focused);
  // Hidden by hand, so that the next check fails if system_audio does not show the overlay itself.
  ASSERT_TRUE(main->hide());
  run("system_audio");
  EXPECT_TRUE(main->record().visible);
  ASSERT_TRUE(main->hide());
  run("focus_input");
  EXPECT_TRUE(main->record().visible);
  run("audio_recording");
  // Five runs give four events: system_audio, focus_input and audio_recording send one each, which
  // leaves a single focus-text-input for the two toggles before them.
  EXPECT_EQ(event_names(), (std::vector<std::string>{"focus-text-input", "toggle-system-audio", "focus-text-input",
                                                     "start-audio-recording"}));

  run("toggle_dashboard");  // created and shown
  auto dash = t.fake("dashboard");
  ASSERT_TRUE(dash);
  EXPECT_TRUE(dash->record().visible);
  run("toggle_dashboard");
  EXPECT_FALSE(dash->record().visible);
  run("toggle_dashboard");
  EXPECT_TRUE(dash->record().visible);

  ASSERT_TRUE(main->close());
  events.clear();
  run("screenshot");  // needs the overlay
  EXPECT_TRUE(events.empty());
}

TEST_F(ShortcutTest, PluginCommands) {
  auto plugin = make_global_shortcut_plugin(keys, t.display);
  auto call = [&](const char* command, base::Json args) {
    std::optional<std::pair<bool, base::Json>> got;
    shell::Invocation inv;
    inv.command = command;
    inv.payload = std::move(args);
    inv.reply = shell::Responder([&](bool ok, base::Json v) { got = {ok, v}; });
    plugin->handle(*t.app, command, std::move(inv));
    // value() throws when no reply has come by the end of handle(), so this helper suits commands
    // that answer before they return.
    return got.value();
  };
  EXPECT_EQ(call("register", {{"shortcuts", {"ctrl+1", "ctrl+2"}}}).first, true);
  // "Control" and "ctrl" name the same modifier, so the lookup compares parsed shortcuts and not
  // their text.
  EXPECT_EQ(call("is_registered", {{"shortcut", "Control+1"}}).second, true);
  EXPECT_EQ(call("register", {{"shortcuts", "ctrl+1"}}).second, "Ctrl+1 is already registered");
  EXPECT_EQ(call("unregister", {{"shortcuts", {"ctrl+1"}}}).first, true);
  EXPECT_EQ(call("is_registered", {{"shortcut", "ctrl+1"}}).second, false);
  EXPECT_EQ(call("register", {{"shortcuts", "ctrl+what"}}).second, "Invalid shortcut 'ctrl+what': unknown key `what`");
  // A page cannot take plain keys from the whole desktop; nothing of the list is registered.
  const auto calls_before = keys->calls().size();
  EXPECT_EQ(call("register", {{"shortcuts", {"ctrl+3", "Space"}}}).second,
            "Invalid shortcut 'Space': a global shortcut needs Ctrl, Alt or Super, unless its key is F1-F24 or a "
            "media key");
  // ctrl+3 is valid and stands first in the list. Registering while still checking would show up
  // here as an extra call.
  EXPECT_EQ(keys->calls().size(), calls_before);
  EXPECT_EQ(call("register", {{"shortcut", "F7"}}).first, true);
}

}  // namespace
}  // namespace tavelin::shortcuts
