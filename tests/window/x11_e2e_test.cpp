// The X11 layer against a real X server: run by x11_e2e.sh under Xvfb with openbox and two
// monitors made with `xrandr --setmonitor`. GTK is up in this process, as in the program: it
// takes over Xlib's process-wide error handler, and our connections must still see their errors.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <capture/x11_screen_grabber.h>
#include <shortcuts/x11_key_grabber.h>
#include <window/x11_display.h>

// After gtest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace tavelin {
namespace {

using namespace std::chrono_literals;

void sh(const std::string& cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }

struct Recorder {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<std::string, shortcuts::KeyState>> seen;
  void add(const shortcuts::Accelerator& a, shortcuts::KeyState s) {
    std::lock_guard lock(mu);
    seen.emplace_back(a.to_string(), s);
    cv.notify_all();
  }
  bool wait_for(std::size_t n, std::chrono::milliseconds t = 3s) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, t, [&] { return seen.size() >= n; });
  }
  std::vector<std::pair<std::string, shortcuts::KeyState>> get() {
    std::lock_guard lock(mu);
    return seen;
  }
};

TEST(X11Display, MonitorsComeFromXRandR) {
  auto d = window::make_x11_display();
  auto m = d->monitors();
  ASSERT_TRUE(m) << m.message();
  ASSERT_EQ(m->size(), 2u);
  EXPECT_EQ((*m)[0].name, "LEFT");
  EXPECT_EQ((*m)[0].bounds, (shell::Rect{0, 0, 1920, 1080}));
  EXPECT_EQ((*m)[1].name, "RIGHT");
  EXPECT_EQ((*m)[1].bounds, (shell::Rect{1920, 0, 1920, 1080}));
  // openbox publishes a work area for the whole screen; each monitor keeps its own part.
  EXPECT_EQ((*m)[1].work_area, (shell::Rect{1920, 0, 1920, 1080}));
  EXPECT_EQ((*m)[0].scale, 1.0);
}

TEST(X11Display, CursorPosition) {
  auto d = window::make_x11_display();
  sh("xdotool mousemove 2500 321");
  auto p = d->cursor_position();
  ASSERT_TRUE(p) << p.message();
  EXPECT_EQ(p->x, 2500);
  EXPECT_EQ(p->y, 321);
}

TEST(X11Display, PanelHintsReachTheWindowManager) {
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), 100, 100, 300, 80, 0, 0, 0xffffff);
  XStoreName(x, w, "panel-probe");
  XMapWindow(x, w);
  XSync(x, False);
  std::this_thread::sleep_for(300ms);  // let openbox manage it

  auto d = window::make_x11_display();
  ASSERT_TRUE(d->make_panel(w));
  std::this_thread::sleep_for(300ms);
  XSync(x, False);

  auto atoms = [&](const char* prop) {
    std::vector<std::string> out;
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(x, w, XInternAtom(x, prop, False), 0, 64, False, AnyPropertyType, &type, &format, &n, &after,
                       &data);
    if (data && format == 32) {
      for (unsigned long i = 0; i < n; ++i) {
        if (type == XA_ATOM) {
          char* name = XGetAtomName(x, reinterpret_cast<Atom*>(data)[i]);
          out.emplace_back(name);
          XFree(name);
        } else {
          out.push_back(std::to_string(reinterpret_cast<unsigned long*>(data)[i] & 0xFFFFFFFFul));  // 32-bit items
        }
      }
    }
    if (data) XFree(data);
    return out;
  };
  auto state = atoms("_NET_WM_STATE");
  for (const char* want : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
    EXPECT_NE(std::find(state.begin(), state.end(), want), state.end()) << want;
  EXPECT_EQ(atoms("_NET_WM_DESKTOP"), std::vector<std::string>{"4294967295"});  // every desktop
  EXPECT_FALSE(d->make_panel(0x7ffffff0));                                      // no such window: an error, not a crash
  XDestroyWindow(x, w);
  XCloseDisplay(x);
}

TEST(X11Keys, PressAndReleaseOfARegisteredShortcut) {
  auto keys = shortcuts::make_x11_key_grabber();
  ASSERT_EQ(keys->unavailable_reason(), "");
  Recorder rec;
  keys->set_handler([&](const shortcuts::Accelerator& a, shortcuts::KeyState s) { rec.add(a, s); });
  auto acc = *shortcuts::parse_accelerator("ctrl+shift+k");
  ASSERT_TRUE(keys->register_shortcut(acc));
  EXPECT_TRUE(keys->is_registered(acc));
  EXPECT_EQ(keys->register_shortcut(acc).message(), "Ctrl+Shift+K is already registered");

  sh("xdotool key ctrl+shift+k");
  ASSERT_TRUE(rec.wait_for(2));
  EXPECT_EQ(rec.get(),
            (std::vector<std::pair<std::string, shortcuts::KeyState>>{
                {"Ctrl+Shift+K", shortcuts::KeyState::pressed}, {"Ctrl+Shift+K", shortcuts::KeyState::released}}));

  // With NumLock on the same shortcut still fires.
  sh("xdotool key Num_Lock");
  sh("xdotool key ctrl+shift+k");
  sh("xdotool key Num_Lock");
  ASSERT_TRUE(rec.wait_for(4));

  ASSERT_TRUE(keys->unregister_shortcut(acc));
  EXPECT_FALSE(keys->is_registered(acc));
  sh("xdotool key ctrl+shift+k");
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(rec.get().size(), 4u);
}

TEST(X11Keys, AHeldKeyPressesOnceAndReleasesWhenLetGo) {
  auto keys = shortcuts::make_x11_key_grabber();
  Recorder rec;
  keys->set_handler([&](const shortcuts::Accelerator& a, shortcuts::KeyState s) { rec.add(a, s); });
  ASSERT_TRUE(keys->register_shortcut(*shortcuts::parse_accelerator("ctrl+up")));
  sh("xdotool keydown ctrl+Up");
  ASSERT_TRUE(rec.wait_for(1));
  std::this_thread::sleep_for(700ms);  // past the auto-repeat delay
  EXPECT_EQ(rec.get().size(), 1u);
  // The modifier goes up first; the key's release still counts.
  sh("xdotool keyup ctrl && xdotool keyup Up");
  ASSERT_TRUE(rec.wait_for(2));
  EXPECT_EQ(rec.get().back(), std::make_pair(std::string("Ctrl+Up"), shortcuts::KeyState::released));
}

TEST(X11Keys, UnregisteringAHeldShortcutReportsItsRelease) {
  auto keys = shortcuts::make_x11_key_grabber();
  Recorder rec;
  keys->set_handler([&](const shortcuts::Accelerator& a, shortcuts::KeyState s) { rec.add(a, s); });
  auto acc = *shortcuts::parse_accelerator("ctrl+down");
  ASSERT_TRUE(keys->register_shortcut(acc));
  sh("xdotool keydown ctrl+Down");
  ASSERT_TRUE(rec.wait_for(1));
  ASSERT_TRUE(keys->unregister_shortcut(acc));
  ASSERT_TRUE(rec.wait_for(2, 500ms));
  EXPECT_EQ(rec.get().back(), std::make_pair(std::string("Ctrl+Down"), shortcuts::KeyState::released));
  sh("xdotool keyup Down keyup ctrl");
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(rec.get().size(), 2u);  // no second release
}

TEST(X11Keys, AShortcutHeldByAnotherProgramIsRefused) {
  auto other = shortcuts::make_x11_key_grabber();  // its own connection: another client to X
  auto ours = shortcuts::make_x11_key_grabber();
  auto acc = *shortcuts::parse_accelerator("alt+F7");
  ASSERT_TRUE(other->register_shortcut(acc));
  EXPECT_EQ(ours->register_shortcut(acc).message(), "Alt+F7 is already taken by another program");
  EXPECT_FALSE(ours->is_registered(acc));
  ASSERT_TRUE(other->unregister_shortcut(acc));
  EXPECT_TRUE(ours->register_shortcut(acc));
}

TEST(X11Capture, SharedMemoryGrabOfAPaintedRoot) {
  sh("xsetroot -solid '#123456'");
  auto g = capture::make_x11_screen_grabber();
  auto img = g->grab({1900, 500, 600, 300});
  ASSERT_TRUE(img) << img.message();
  EXPECT_EQ(img->width, 600u);
  EXPECT_EQ(img->height, 300u);
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < img->rgba.size(); i += 4)
    wrong += !(img->rgba[i] == 0x12 && img->rgba[i + 1] == 0x34 && img->rgba[i + 2] == 0x56 && img->rgba[i + 3] == 255);
  EXPECT_EQ(wrong, 0u);
  // A rectangle reaching past the screen gives the part on it.
  auto edge = g->grab({3800, 1000, 100, 100});
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->width, 40u);
  EXPECT_EQ(edge->height, 80u);
  EXPECT_FALSE(g->grab({5000, 0, 10, 10}));
}

}  // namespace
}  // namespace tavelin

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The program's order: its X11 services connect first, then GTK opens its display.
  auto early = tavelin::shortcuts::make_x11_key_grabber();
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "GTK cannot open the display\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
