/*
 * Supplies the two helpers the tests build on. TestApp owns the command table, the display and the
 * app: a test adjusts the display, calls build(), creates windows with window() and then sends
 * commands with call(), which pumps the backend until the reply is there. build() must come first,
 * since the other methods use the app and backend it sets. FailingWindow wraps such a window to
 * make chosen calls fail while the rest still reach the fake one, whose record the test inspects.
 */
#pragma once
// An application on the shell's fake backend with a command table, the window layer's state
// objects and a scriptable display, for the window, shortcut and capture tests.
#include <shell/fake_backend.h>
#include <tavelin/command/table.h>
#include <window/display.h>
#include <window/move_window.h>
#include <window/overlay_hit.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace tavelin::test {

using namespace std::chrono_literals;

struct TestApp {
  // The invoke handler shares this table, so commands registered after build() are found as well.
  std::shared_ptr<CommandTable> table = std::make_shared<CommandTable>();
  std::shared_ptr<window::FakeDisplay> display = std::make_shared<window::FakeDisplay>();
  // Not owned: build() hands the backend itself to the app. Null until then.
  shell::FakeBackend* backend = nullptr;
  // Declared last and so destroyed first, while the table and the display still exist.
  std::unique_ptr<shell::App> app;

  TestApp() { display->set_monitors({window::FakeDisplay::monitor("A", 0, 0, 1920, 1080, 1.0, true)}); }

  // `extra` may manage more state objects or add plugins.
  void build(shell::FakeBackend::Screen screen = {}, std::function<void(shell::AppBuilder&)> extra = {}) {
    auto be = std::make_unique<shell::FakeBackend>(screen);
    // The address is taken before the backend is moved into the builder below; afterwards `be` is
    // empty.
    backend = be.get();
    shell::Context ctx;
    ctx.package.product_name = "Tavelin";
    ctx.package.version = "1.1.12";
    ctx.package.identifier = "com.tavelin.test";
    shell::AppBuilder builder;
    builder.manage(std::make_shared<window::OverlayHit>());
    builder.manage(std::make_shared<window::MoveWindowState>());
    if (extra) extra(builder);
    // The handler captures a copy of the pointer, not `this`, and so keeps the table alive on its
    // own.
    auto t = table;
    builder.invoke_handler([t](shell::App& a, shell::Invocation& inv) { return t->dispatch(a, inv); });
    auto built = builder.build(std::move(ctx), std::move(be));
    // A fatal assertion only leaves this function, so `app` stays null after a failed build; the
    // destructor checks for that.
    ASSERT_TRUE(built) << built.message();
    app = std::move(built).value();
  }

  ~TestApp() {
    // Runs before any member is destroyed, so the runtime stops while the state it may use is
    // still there.
    if (app) app->runtime().shutdown();
  }

  std::shared_ptr<shell::FakeWindow> window(const std::string& label, int x = 0, int y = 0, double w = 675,
                                            double h = 99) {
    shell::WindowConfig c;
    c.label = label;
    c.x = x;
    c.y = y;
    c.width = w;
    c.height = h;
    auto r = app->create_window(c);
    // A fatal assertion cannot be used in a function that returns a value, so a failure is
    // recorded and the lookup still runs.
    EXPECT_TRUE(r) << r.message();
    return backend->fake_window(*app, label);
  }
  std::shared_ptr<shell::FakeWindow> fake(const std::string& label) { return backend->fake_window(*app, label); }

  shell::FakeReply call(std::string_view label, std::string cmd, base::Json args = base::Json::object()) {
    // `label` names the window the command comes from, not the one it acts on.
    auto r = backend->invoke(*app, label, std::move(cmd), std::move(args));
    // After 10 s without a reply the test is marked failed, but the unfinished reply is still
    // returned.
    EXPECT_TRUE(backend->run_until([&] { return r.done(); }, 10s)) << "no reply";
    return r;
  }
  bool pump_until(const std::function<bool()>& pred, std::chrono::milliseconds t = 5s) {
    return backend->run_until(pred, t);
  }
};

// A window that forwards to another but fails the calls it is told to fail, with "<call> failed".
// Callbacks registered on it stay with it: register them on the window it wraps.
class FailingWindow final : public shell::Window {
 public:
  // The base class is initialised before inner_, so `inner` is still valid when its label is read
  // and is moved from only afterwards.
  explicit FailingWindow(shell::WindowPtr inner)
      : shell::Window(inner->label(), inner->is_content_protected()), inner_(std::move(inner)) {}
  // Names of the calls to fail, such as "set_size"; content protection uses "protect" and
  // "unprotect". Overrides without a check, such as center or close, forward whatever is listed
  // here.
  std::set<std::string> fail;
  int protect_calls = 0;
  // What outer_size() reads instead, as a frame the window manager has not sized yet would.
  std::optional<shell::Size> outer_reads;

 protected:
// `name` must be a string literal, because it is joined to " failed" at compile time. The macro
// returns from the enclosing function, which therefore has to return a base::Result.
#define FW_FAIL(name) \
  if (fail.count(name)) return base::err(name " failed")
  base::Result<shell::Position> outer_position_impl() override {
    FW_FAIL("outer_position");
    return inner_->outer_position();
  }
  base::Result<shell::Size> outer_size_impl() override {
    FW_FAIL("outer_size");
    // Checked after the failure, so a listed "outer_size" wins over a substitute reading.
    if (outer_reads) return *outer_reads;
    return inner_->outer_size();
  }
  base::Result<shell::Size> inner_size_impl() override {
    FW_FAIL("inner_size");
    return inner_->inner_size();
  }
  base::Result<double> scale_factor_impl() override {
    FW_FAIL("scale_factor");
    return inner_->scale_factor();
  }
  base::Result<void> set_position_impl(shell::Position p) override {
    FW_FAIL("set_position");
    return inner_->set_position(p);
  }
  base::Result<void> set_size_impl(double w, double h) override {
    FW_FAIL("set_size");
    return inner_->set_size(w, h);
  }
  base::Result<void> center_impl() override { return inner_->center(); }
  base::Result<void> show_impl() override {
    FW_FAIL("show");
    return inner_->show();
  }
  base::Result<void> hide_impl() override {
    FW_FAIL("hide");
    return inner_->hide();
  }
  base::Result<bool> is_visible_impl() override {
    FW_FAIL("is_visible");
    return inner_->is_visible();
  }
  base::Result<void> set_focus_impl() override {
    FW_FAIL("set_focus");
    return inner_->set_focus();
  }
  base::Result<bool> is_focused_impl() override { return inner_->is_focused(); }
  base::Result<void> close_impl() override { return inner_->close(); }
  base::Result<void> set_always_on_top_impl(bool on) override { return inner_->set_always_on_top(on); }
  base::Result<void> set_visible_on_all_workspaces_impl(bool on) override {
    return inner_->set_visible_on_all_workspaces(on);
  }
  base::Result<void> set_skip_taskbar_impl(bool s) override { return inner_->set_skip_taskbar(s); }
  base::Result<void> set_focusable_impl(bool f) override { return inner_->set_focusable(f); }
  base::Result<void> set_ignore_cursor_events_impl(bool i) override { return inner_->set_ignore_cursor_events(i); }
  base::Result<void> set_input_region_impl(const std::vector<shell::Rect>& r) override {
    return inner_->set_input_region(r);
  }
  base::Result<void> set_content_protected_impl(bool on) override {
    // Counted before the failure check, so refused attempts are included.
    ++protect_calls;
    if (fail.count(on ? "protect" : "unprotect")) return base::err(on ? "protect failed" : "unprotect failed");
    return inner_->set_content_protected(on);
  }
  base::Result<void> start_move_drag_impl(std::optional<shell::Position> at) override {
    return inner_->start_move_drag(at);
  }
  base::Result<void> start_resize_drag_impl(shell::ResizeEdge e) override { return inner_->start_resize_drag(e); }
  std::uint64_t native_id_impl() override { return inner_->native_id(); }
  void emit_impl(const std::string& e, const base::Json& p) override { inner_->emit(e, p); }
#undef FW_FAIL

 private:
  // Calls go through this window's public methods, so what is forwarded shows up in the wrapped
  // window's own record.
  shell::WindowPtr inner_;
};

}  // namespace tavelin::test
