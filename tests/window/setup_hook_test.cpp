/*
 * Tests the start-up hook and the delegate that prints focus changes. SetupTest builds an app,
 * fills a SetupServices with a fake display, a fake key grabber and an autostart factory, and
 * passes both to setup_app. A missing main window ends start-up with an error, while a failure of
 * autostart or global shortcuts is only printed. The delegate tests feed focus changes in directly
 * or through a fake window and compare the printed text.
 */
#include "support/test_app.h"

#include <shortcuts/shortcut_table.h>
#include <tavelin/startup/panel_delegate.h>
#include <tavelin/startup/setup_hook.h>
#include <window/autostart.h>

#include <sstream>

namespace tavelin {
namespace {

using test::TestApp;

// A key grabber that can register nothing: both calls fail with the same reason, and the handler
// is dropped because no key can ever fire it.
struct UnavailableKeys final : shortcuts::KeyGrabber {
  base::Result<void> register_shortcut(const shortcuts::Accelerator&) override { return base::err(reason); }
  base::Result<void> unregister_shortcut(const shortcuts::Accelerator&) override { return base::err(reason); }
  bool is_registered(const shortcuts::Accelerator&) const override { return false; }
  void set_handler(Handler) override {}
  std::string unavailable_reason() const override { return reason; }
  std::string reason = "global shortcuts are unavailable: this is a Wayland session; it needs an X11 session";
};

struct SetupTest : ::testing::Test {
  TestApp t;
  SetupServices services;
  // The process id keeps test processes running at the same time from sharing, and deleting, one
  // directory.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tavelin-setup-" + std::to_string(::getpid()));

  void SetUp() override {
    // TestApp does not manage a RegisteredShortcuts itself, so the builder gets it here.
    t.build({}, [](shell::AppBuilder& b) { b.manage(std::make_shared<shortcuts::RegisteredShortcuts>()); });
    services.display = t.display;
    services.keys = std::make_shared<shortcuts::FakeKeyGrabber>();
    services.autostart = [this](const shell::PackageInfo&) -> base::Result<std::unique_ptr<shell::Plugin>> {
      // The desktop entry's path lies under the temporary directory, which keeps the tests out of
      // the user's real autostart folder; TearDown removes it.
      window::AutostartOptions o{"Tavelin", "", "/usr/bin/tavelin", dir / "autostart" / "tavelin.desktop"};
      return window::make_autostart_plugin(o);
    };
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(SetupTest, OverlayBecomesAPanelAndTheDashboardComesUp) {
  auto main = t.window("main", 5, 5);
  t.display->set_cursor({10, 10});
  ASSERT_TRUE(setup_app(*t.app, services));

  auto rec = main->record();
  EXPECT_EQ(rec.position, (shell::Position{622, 54}));
  EXPECT_TRUE(rec.always_on_top);
  EXPECT_TRUE(rec.all_workspaces);
  EXPECT_TRUE(rec.skip_taskbar);
  // Exactly one panel: the overlay was converted and the dashboard was not.
  EXPECT_EQ(t.display->panels(), std::vector<std::uint64_t>{main->native_id()});

  auto dash = t.fake("dashboard");
  ASSERT_TRUE(dash);
  EXPECT_TRUE(dash->record().visible);
  EXPECT_EQ(dash->config().x, (1920 - 1350) / 2);
  EXPECT_NE(t.app->plugin("autostart"), nullptr);
  EXPECT_NE(t.app->plugin("global-shortcut"), nullptr);

  // Before the page reports, the overlay lets every click through.
  EXPECT_EQ(main->record().input_region, std::vector<shell::Rect>{});
}

TEST_F(SetupTest, ExistingDashboardIsKept) {
  t.window("main");
  auto dash = t.window("dashboard", 0, 0, 500, 500);
  ASSERT_TRUE(setup_app(*t.app, services));
  int dashboards = 0;
  for (const auto& w : t.app->windows()) dashboards += w->label() == "dashboard";
  EXPECT_EQ(dashboards, 1);
  // The same object, not merely another window with that label.
  EXPECT_EQ(t.fake("dashboard"), dash);
}

TEST_F(SetupTest, NoWindowEndsStartUp) {
  EXPECT_EQ(setup_app(*t.app, services).message(), "Failed to setup main window: No window found");
}

TEST_F(SetupTest, OptionalStepsOnlyPrint) {
  t.window("main");
  services.autostart = [](const shell::PackageInfo&) -> base::Result<std::unique_ptr<shell::Plugin>> {
    return base::err("no HOME");
  };
  services.keys = std::make_shared<UnavailableKeys>();
  ::testing::internal::CaptureStderr();
  auto r = setup_app(*t.app, services);
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r) << r.message();
  EXPECT_NE(err.find("Failed to initialize autostart plugin: no HOME\n"), std::string::npos);
  // The first and the last match being at one place means the message was printed once.
  EXPECT_EQ(err.find("Failed to initialize autostart plugin"), err.rfind("Failed to initialize autostart plugin"));
  EXPECT_NE(err.find("Global shortcuts state initialized, waiting for frontend config\n"), std::string::npos);
  EXPECT_NE(t.app->plugin("global-shortcut"), nullptr);  // registered all the same

  // Without a key component at all start-up still goes on.
  TestApp t2;
  // A fresh app is needed: the first one already holds the global-shortcut plugin from the run
  // above.
  t2.build({}, [](shell::AppBuilder& b) { b.manage(std::make_shared<shortcuts::RegisteredShortcuts>()); });
  t2.window("main");
  // The copy keeps the failing autostart factory, so two optional steps fail in this run and
  // setup_app still succeeds.
  SetupServices none = services;
  none.display = t2.display;
  none.keys = nullptr;
  ::testing::internal::CaptureStderr();
  auto r2 = setup_app(*t2.app, none);
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(r2) << r2.message();
  EXPECT_NE(err.find("Failed to initialize global shortcut plugin: "), std::string::npos) << err;
}

TEST(PanelDelegate, OneLinePerFocusChange) {
  std::ostringstream out;
  // Quotes in the name check that it is printed escaped, inside quotes of its own.
  PanelDelegate d("Tavelin \"Pro\"", out);
  d.focus_changed(true);
  d.focus_changed(true);
  d.focus_changed(false);
  d.focus_changed(false);
  d.focus_changed(true);
  // Five calls give three lines, since a call that repeats the last state prints nothing.
  EXPECT_EQ(out.str(),
            "[info]: \"Tavelin \\\"Pro\\\"\" panel becomes key window!\n"
            "[info]: panel resigned from key window!\n"
            "[info]: \"Tavelin \\\"Pro\\\"\" panel becomes key window!\n");
}

TEST(PanelDelegate, FollowsTheWindowsFocus) {
  TestApp t;
  t.build();
  auto main = t.window("main");
  install_panel_delegate(*main, "Tavelin");
  ::testing::internal::CaptureStdout();
  // The first event is a loss of focus and is printed, just as a first gain is in the test above.
  main->simulate_focus(false);
  main->simulate_focus(true);
  ASSERT_TRUE(main->hide());  // hiding takes the focus away too
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "[info]: panel resigned from key window!\n[info]: \"Tavelin\" panel becomes key window!\n"
            "[info]: panel resigned from key window!\n");
}

}  // namespace
}  // namespace tavelin
