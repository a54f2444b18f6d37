// Global shortcuts on X11: passive key grabs on the root window of a connection of our own.
#include <shortcuts/x11_key_grabber.h>

#include <base/log.h>
#include <window/x11_display.h>
#include <window_x11/x11_support.h>

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace tavelin::shortcuts {
namespace {

// Maps a key name to the X11 symbol that resolve() turns into a keycode. Letters give the
// lower-case symbol, because Shift travels in the accelerator's modifiers and not in the symbol.
KeySym keysym_for(const std::string& key) {
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') return XK_a + (key[0] - 'A');
  if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return XK_0 + (key[0] - '0');
  // The number after the F is an offset from F1: "F12" gives XK_F1 + 11. A lone "F" has size 1 and
  // was taken as a letter above.
  if (key.size() >= 2 && key[0] == 'F' && key[1] >= '1' && key[1] <= '9') return XK_F1 + (std::stoi(key.substr(1)) - 1);
  // Only seven-character names are digits: "Numpad7" gives XK_KP_0 + 7, while "NumpadAdd" falls
  // through to the table.
  if (key.rfind("Numpad", 0) == 0 && key.size() == 7) return XK_KP_0 + (key[6] - '0');
  static const std::map<std::string, KeySym> named = {
      {"Space", XK_space},
      {"Enter", XK_Return},
      {"Tab", XK_Tab},
      {"Backspace", XK_BackSpace},
      {"Delete", XK_Delete},
      {"Insert", XK_Insert},
      {"Escape", XK_Escape},
      {"Up", XK_Up},
      {"Down", XK_Down},
      {"Left", XK_Left},
      {"Right", XK_Right},
      {"Home", XK_Home},
      {"End", XK_End},
      {"PageUp", XK_Page_Up},
      {"PageDown", XK_Page_Down},
      {"Backslash", XK_backslash},
      {"Slash", XK_slash},
      {"Comma", XK_comma},
      {"Period", XK_period},
      {"Minus", XK_minus},
      {"Equal", XK_equal},
      {"Plus", XK_plus},
      {"BracketLeft", XK_bracketleft},
      {"BracketRight", XK_bracketright},
      {"Semicolon", XK_semicolon},
      {"Quote", XK_apostrophe},
      {"Backquote", XK_grave},
      {"PrintScreen", XK_Print},
      {"Pause", XK_Pause},
      {"ScrollLock", XK_Scroll_Lock},
      {"CapsLock", XK_Caps_Lock},
      {"NumLock", XK_Num_Lock},
      {"NumpadAdd", XK_KP_Add},
      {"NumpadSubtract", XK_KP_Subtract},
      {"NumpadMultiply", XK_KP_Multiply},
      {"NumpadDivide", XK_KP_Divide},
      {"NumpadDecimal", XK_KP_Decimal},
      {"NumpadEnter", XK_KP_Enter},
      {"AudioVolumeUp", XF86XK_AudioRaiseVolume},
      {"AudioVolumeDown", XF86XK_AudioLowerVolume},
      {"AudioVolumeMute", XF86XK_AudioMute},
      {"MediaPlayPause", XF86XK_AudioPlay},
      {"MediaStop", XF86XK_AudioStop},
      {"MediaTrackNext", XF86XK_AudioNext},
      {"MediaTrackPrevious", XF86XK_AudioPrev},
  };
  auto it = named.find(key);
  return it == named.end() ? NoSymbol : it->second;
}

// Callers' threads and the reader thread share one X connection. mu_ guards it together with
// grabs_ and pressed_, and handler_mu_ guards only the handler. The handler runs with neither lock
// held, so it may call back into register, unregister or set_handler without deadlock.
class X11KeyGrabber final : public KeyGrabber {
 public:
  // A failure here does not throw: it leaves dpy_ null and reason_ filled, and the public
  // operations test dpy_ before they touch the connection.
  X11KeyGrabber() {
    reason_ = window::x11_session_problem();
    if (!reason_.empty()) {
      reason_ = "global shortcuts are unavailable: " + reason_;
      return;
    }
    auto d = x11::open_display();
    if (!d) {
      reason_ = "global shortcuts are unavailable: " + d.message();
      return;
    }
    dpy_ = std::move(d).value();
    Bool supported = False;
    // With detectable auto-repeat a held key sends repeated presses and one final release, which
    // handle_event() filters through pressed_. Without it each repeat arrives as a release and a
    // press, and so passes as a new stroke.
    XkbSetDetectableAutoRepeat(dpy_.get(), True, &supported);
    if (!supported)
      base::log::warn("tavelin::shortcuts", "detectable auto-repeat is not supported; a held key repeats as presses");
    read_modifier_masks();
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, since read_loop() uses the connection, the masks and wake_ from its first
    // pass.
    reader_ = std::thread([this] { read_loop(); });
  }

  ~X11KeyGrabber() override {
    if (reader_.joinable()) {
      // The flag must be set before the wake-up: the reader tests stop_ after poll() returns, and
      // would otherwise go back to an endless wait. wake_ is closed only after the join, when
      // nothing polls it.
      stop_ = true;
      wake();
      reader_.join();
    }
    if (wake_ >= 0) close(wake_);
    if (dpy_) {
      std::lock_guard lock(mu_);
      for (const auto& [k, _] : grabs_) ungrab(k.first, k.second);
      XSync(dpy_.get(), False);
    }
  }

  std::string unavailable_reason() const override { return reason_; }

  base::Result<void> register_shortcut(const Accelerator& acc) override {
    if (!dpy_) return base::Error{reason_};
    std::lock_guard lock(mu_);
    BASE_TRY(auto key, resolve(acc));
    // The map is keyed by keycode and mask, not by name, so two names that share a physical key
    // count as duplicates. If Plus and Equal sit on one key, the second is refused.
    if (grabs_.count(key)) return base::err(acc.to_string(), " is already registered");
    x11::ErrorTrap trap(dpy_.get());
    Window root = DefaultRootWindow(dpy_.get());
    // A passive grab matches the modifier state exactly, lock keys included, so the shortcut is
    // grabbed once for each lock combination. Otherwise it would go dead while NumLock or CapsLock
    // is on.
    for (unsigned v : lock_variants())
      XGrabKey(dpy_.get(), key.first, key.second | v, root, False, GrabModeAsync, GrabModeAsync);
    // XGrabKey has no reply and its errors arrive later, so the outcome is known only after this
    // round trip.
    int code = trap.sync();
    if (code != 0) {
      // Some of the eight grabs may have succeeded before one was refused; all are undone so that
      // no half-registered shortcut keeps swallowing keys.
      ungrab(key.first, key.second);
      XSync(dpy_.get(), False);
      kick();
      if (code == BadAccess) return base::err(acc.to_string(), " is already taken by another program");
      return base::err("cannot grab ", acc.to_string(), ": ", trap.text());
    }
    grabs_.emplace(key, acc);
    kick();
    return {};
  }

  base::Result<void> unregister_shortcut(const Accelerator& acc) override {
    if (!dpy_) return base::Error{reason_};
    bool was_held = false;
    base::Result<void> result;
    {
      std::lock_guard lock(mu_);
      BASE_TRY(auto key, resolve(acc));
      auto it = grabs_.find(key);
      if (it == grabs_.end()) return base::err(acc.to_string(), " is not registered");
      x11::ErrorTrap trap(dpy_.get());
      ungrab(key.first, key.second);
      int code = trap.sync();
      // The entry goes even if the server reported an error; that error is returned at the end,
      // after the held key's release has been delivered.
      grabs_.erase(it);
      // Its release will no longer reach us: report it now, or a held move would go on.
      if (auto held = pressed_.find(key.first); held != pressed_.end() && held->second == acc) {
        pressed_.erase(held);
        was_held = true;
      }
      kick();
      if (code != 0) result = base::err("cannot release ", acc.to_string(), ": ", trap.text());
    }
    if (was_held) {
      Handler h;
      {
        std::lock_guard lock(handler_mu_);
        h = handler_;
      }
      if (h) h(acc, KeyState::released);
    }
    return result;
  }

  bool is_registered(const Accelerator& acc) const override {
    if (!dpy_) return false;
    std::lock_guard lock(mu_);
    auto key = resolve(acc);
    return key && grabs_.count(*key) != 0;
  }

  void set_handler(Handler handler) override {
    std::lock_guard lock(handler_mu_);
    handler_ = std::move(handler);
  }

 private:
  using Key = std::pair<KeyCode, unsigned>;  // keycode, modifier mask

  // Callers hold mu_, because the keycode lookup goes through the shared connection.
  // Control+Shift+A becomes the keycode of the A key with mask 4 | 1 = 5.
  base::Result<Key> resolve(const Accelerator& acc) const {
    KeySym sym = keysym_for(acc.key);
    if (sym == NoSymbol) return base::err("the key ", acc.key, " has no X11 key symbol");
    KeyCode code = XKeysymToKeycode(dpy_.get(), sym);
    if (code == 0) return base::err("the key ", acc.key, " is not on this keyboard");
    unsigned mods = 0;
    if (acc.modifiers & kShift) mods |= ShiftMask;
    if (acc.modifiers & kControl) mods |= ControlMask;
    if (acc.modifiers & kAlt) mods |= alt_mask_;
    if (acc.modifiers & kSuper) mods |= super_mask_;
    if (acc.modifiers & kAltGr) mods |= altgr_mask_;
    return Key{code, mods};
  }

  // The lock-key states to grab for. With NumLock on Mod2 (16), Control (4) is grabbed as 4, 6, 20
  // and 22. A lock mask of 0 only repeats entries, and grabbing the same combination again from
  // one client is harmless.
  std::array<unsigned, 8> lock_variants() const {
    return {0u,
            LockMask,
            num_mask_,
            scroll_mask_,
            LockMask | num_mask_,
            LockMask | scroll_mask_,
            num_mask_ | scroll_mask_,
            LockMask | num_mask_ | scroll_mask_};
  }

  void ungrab(KeyCode code, unsigned mods) {
    Window root = DefaultRootWindow(dpy_.get());
    for (unsigned v : lock_variants()) XUngrabKey(dpy_.get(), code, mods | v, root);
  }

  // Which ModN bit carries NumLock, ScrollLock, Alt, Super and AltGr on this keyboard.
  void read_modifier_masks() {
    XModifierKeymap* map = XGetModifierMapping(dpy_.get());
    // Without a map the default masks from the member declarations stay in force.
    if (!map) return;
    auto mask_of = [&](KeySym sym) -> unsigned {
      KeyCode code = XKeysymToKeycode(dpy_.get(), sym);
      // Unused slots of the map hold 0, so a missing key must leave here or it would match the
      // first empty slot.
      if (code == 0) return 0;
      // The map has eight rows in the order Shift, Lock, Control, Mod1 to Mod5, and the row number
      // is the bit number: row 4 is Mod2, 1 << 4 = 16.
      for (int mod = 0; mod < 8; ++mod)
        for (int k = 0; k < map->max_keypermod; ++k)
          if (map->modifiermap[mod * map->max_keypermod + k] == code) return 1u << mod;
      return 0;
    };
    // The two lock masks take 0 when the key is absent, while Alt, Super and AltGr below keep
    // their defaults.
    num_mask_ = mask_of(XK_Num_Lock);
    scroll_mask_ = mask_of(XK_Scroll_Lock);
    if (unsigned m = mask_of(XK_Alt_L)) alt_mask_ = m;
    if (unsigned m = mask_of(XK_Super_L)) super_mask_ = m;
    if (unsigned m = mask_of(XK_ISO_Level3_Shift)) altgr_mask_ = m;
    XFreeModifiermap(map);
    // Lock bits that coincide with a modifier we match on would make variants collide.
    unsigned used = ShiftMask | ControlMask | alt_mask_ | super_mask_ | altgr_mask_;
    if (num_mask_ & used) num_mask_ = 0;
    if (scroll_mask_ & used) scroll_mask_ = 0;
  }

  void wake() {
    std::uint64_t one = 1;
    if (wake_ >= 0) (void)!write(wake_, &one, sizeof one);
  }
  // Events that an XSync pulled into Xlib's queue do not make the socket readable.
  void kick() {
    // Called with mu_ held, after a sync. Without it the reader could sleep in poll() while a key
    // event already waits in the queue.
    if (XQLength(dpy_.get()) > 0) wake();
  }

  void read_loop() {
    const int xfd = ConnectionNumber(dpy_.get());
    while (!stop_) {
      pollfd fds[2] = {{xfd, POLLIN, 0}, {wake_, POLLIN, 0}};
      // The wait holds no lock, so registrations go on meanwhile. An interrupted poll() just tests
      // stop_ again.
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents & POLLIN) {
        // Reading resets the counter; left unread, the descriptor would stay readable and the loop
        // would spin.
        std::uint64_t n;
        (void)!read(wake_, &n, sizeof n);
      }
      if (stop_) break;
      std::vector<std::pair<Accelerator, KeyState>> fired;
      {
        std::lock_guard lock(mu_);
        // XPending() returns 0 rather than waiting, so XNextEvent() is called only when an event
        // is there and never blocks with mu_ held.
        while (XPending(dpy_.get()) > 0) {
          XEvent ev;
          XNextEvent(dpy_.get(), &ev);
          handle_event(ev, fired);
        }
      }
      if (fired.empty()) continue;
      Handler h;
      {
        std::lock_guard lock(handler_mu_);
        h = handler_;
      }
      if (h)
        for (const auto& [acc, state] : fired) h(acc, state);
    }
  }

  void handle_event(XEvent& ev, std::vector<std::pair<Accelerator, KeyState>>& fired) {
    if (ev.type == MappingNotify) {
      // Refreshes Xlib's cached key table, so that later lookups in resolve() use the new layout.
      XRefreshKeyboardMapping(&ev.xmapping);
      return;
    }
    if (ev.type != KeyPress && ev.type != KeyRelease) return;
    const KeyCode code = static_cast<KeyCode>(ev.xkey.keycode);
    if (ev.type == KeyPress) {
      if (pressed_.count(code)) return;  // auto-repeat of a held key
      // Drops lock and button bits before the lookup: Control with NumLock arrives as 4 | 16 = 20
      // and is reduced to 4, the mask stored in grabs_.
      unsigned relevant = ShiftMask | ControlMask | alt_mask_ | super_mask_ | altgr_mask_;
      auto it = grabs_.find({code, ev.xkey.state & relevant});
      if (it == grabs_.end()) return;
      pressed_.emplace(code, it->second);
      fired.emplace_back(it->second, KeyState::pressed);
    } else {
      // A release is matched by keycode alone, since the modifiers may have been let go first. The
      // accelerator stored at the press is the one reported.
      auto it = pressed_.find(code);
      if (it == pressed_.end()) return;
      fired.emplace_back(it->second, KeyState::released);
      pressed_.erase(it);
    }
  }

  std::string reason_;
  x11::DisplayPtr dpy_;
  mutable std::mutex mu_;  // the connection and the maps below
  std::map<Key, Accelerator> grabs_;
  // Keys now held, each with the shortcut its press fired; an entry lives from the press to the
  // release or unregistration.
  std::map<KeyCode, Accelerator> pressed_;
  unsigned num_mask_ = Mod2Mask, scroll_mask_ = 0, alt_mask_ = Mod1Mask, super_mask_ = Mod4Mask, altgr_mask_ = Mod5Mask;
  std::mutex handler_mu_;
  Handler handler_;
  int wake_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

}  // namespace

// Returns an object even when X11 cannot be used; unavailable_reason() is then not empty.
std::shared_ptr<KeyGrabber> make_x11_key_grabber() { return std::make_shared<X11KeyGrabber>(); }

}  // namespace tavelin::shortcuts
