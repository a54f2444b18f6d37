// Without an X11 session the X11 services say why instead of failing obscurely.
#include <capture/x11_screen_grabber.h>
#include <shortcuts/x11_key_grabber.h>
#include <window/x11_display.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tavelin {
namespace {

// Overrides environment variables for one scope: the constructor records each old value before
// changing it, and the destructor puts them back, so one test's session settings don't leak into
// the next. A null value unsets the variable. Name each variable once: restoring runs in list
// order, so a repeated name would end up with its first override.
struct Env {
  explicit Env(std::initializer_list<std::pair<const char*, const char*>> vars) {
    for (auto [k, v] : vars) {
      const char* old = std::getenv(k);
      // Copied before the change below, since setenv may invalidate the pointer getenv returned.
      saved_.emplace_back(k, old ? std::optional<std::string>(old) : std::nullopt);
      if (v) ::setenv(k, v, 1);
      else ::unsetenv(k);
    }
  }
  ~Env() {
    for (auto& [k, v] : saved_) {
      if (v) ::setenv(k.c_str(), v->c_str(), 1);
      else ::unsetenv(k.c_str());
    }
  }
  // nullopt means the variable was unset, which differs from set but empty.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(X11Session, WaylandSessionsAreRefusedWithAReason) {
  // DISPLAY is set but names a display that can't be opened, so the expected messages also show
  // that the Wayland check comes before any complaint about the display.
  Env env({{"WAYLAND_DISPLAY", "wayland-0"}, {"GDK_BACKEND", nullptr}, {"DISPLAY", ":4242"}});
  EXPECT_EQ(window::x11_session_problem(), "this is a Wayland session; it needs an X11 session");
  auto keys = shortcuts::make_x11_key_grabber();
  auto acc = *shortcuts::parse_accelerator("ctrl+a");
  EXPECT_EQ(keys->register_shortcut(acc).message(),
            "global shortcuts are unavailable: this is a Wayland session; it needs an X11 session");
  EXPECT_FALSE(keys->is_registered(acc));
  EXPECT_EQ(capture::make_x11_screen_grabber()->grab({0, 0, 10, 10}).message(),
            "screen capture is unavailable: this is a Wayland session; it needs an X11 session");
}

TEST(X11Session, NoDisplayAtAll) {
  // XDG_SESSION_TYPE is cleared too, as a Wayland desktop running the tests would set it.
  Env env({{"WAYLAND_DISPLAY", nullptr}, {"XDG_SESSION_TYPE", nullptr}, {"DISPLAY", nullptr}});
  EXPECT_EQ(window::x11_session_problem(), "no X11 display (DISPLAY is not set)");
  EXPECT_EQ(window::make_x11_display()->monitors().message(), "no X11 display (DISPLAY is not set)");
  EXPECT_EQ(window::make_x11_display()->cursor_position().message(), "no X11 display (DISPLAY is not set)");
  EXPECT_EQ(shortcuts::make_x11_key_grabber()->unavailable_reason(),
            "global shortcuts are unavailable: no X11 display (DISPLAY is not set)");
}

TEST(X11Session, ADisplayThatCannotBeOpened) {
  // A non-empty DISPLAY gets past the "not set" answer, so the failure comes from opening it and
  // the message quotes the name.
  Env env({{"WAYLAND_DISPLAY", nullptr}, {"XDG_SESSION_TYPE", nullptr}, {"DISPLAY", ":4242"}});
  EXPECT_EQ(window::make_x11_display()->monitors().message(), "cannot open the X11 display \":4242\"");
  EXPECT_EQ(capture::make_x11_screen_grabber()->grab({0, 0, 1, 1}).message(),
            "screen capture is unavailable: cannot open the X11 display \":4242\"");
}

}  // namespace
}  // namespace tavelin
