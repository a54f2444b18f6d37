/*
 * Switches starting at login on and off through a real desktop entry in a temporary directory, and
 * reads the file back to judge the result. The entry is the state that counts: enabling writes it,
 * disabling removes it, and the enabled check also honours switches that were written into it by
 * hand. Further tests cover the quoting of the Exec line and the defaults taken from the
 * environment. The last one drives the same cycle through the plugin's commands and replies.
 */
#include "support/test_app.h"

#include <window/autostart.h>

#include <shell/invocation.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tavelin::window {
namespace {
namespace fs = std::filesystem;

// The process id and test name keep runs apart when they share the temporary directory. Tests
// change options before they construct an Autostart from it.
struct AutostartTest : ::testing::Test {
  fs::path dir;
  AutostartOptions options;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("tavelin-autostart-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run may have left. The directory is not created again, so enable()
    // has to make the missing parents itself.
    fs::remove_all(dir);
    options.app_name = "Tavelin";
    options.comment = "An assistant";
    options.executable = "/opt/Tavelin Apps/bin/tavelin";
    options.entry = dir / "autostart" / "tavelin.desktop";
  }
  void TearDown() override { fs::remove_all(dir); }
  // Returns the whole text, or an empty string when the file can't be opened.
  static std::string read(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

TEST_F(AutostartTest, EnableWritesAnEntryThatStartsTheProgramWithoutArguments) {
  Autostart a(options);
  EXPECT_FALSE(*a.is_enabled());
  ASSERT_TRUE(a.enable());
  EXPECT_TRUE(*a.is_enabled());
  std::string text = read(options.entry);
  // rfind with position 0 can match only at the start, so the group header must come first.
  EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  EXPECT_NE(text.find("\nName=Tavelin\n"), std::string::npos);
  // The newlines on both sides make this match a whole line, which shows that nothing follows the
  // program. The space in the path is why the quotes matter.
  EXPECT_NE(text.find("\nExec=\"/opt/Tavelin Apps/bin/tavelin\"\n"), std::string::npos);
  ASSERT_TRUE(a.enable());  // again: same file
  EXPECT_EQ(read(options.entry), text);
  ASSERT_TRUE(a.disable());
  EXPECT_FALSE(fs::exists(options.entry));
  EXPECT_TRUE(a.disable());  // nothing to remove is fine
}

// Started by `make run`, the program is started at login the same way, local server and all.
TEST_F(AutostartTest, AProgramStartedByALauncherIsStartedAtLoginThroughIt) {
  options.launcher = "/home/me/src/tavelin/scripts/run.sh";
  Autostart a(options);
  ASSERT_TRUE(a.enable());
  // The launcher comes first and the program is its argument. Each is quoted by itself, or the
  // space in the program's path would split it.
  EXPECT_NE(
      read(options.entry).find("\nExec=\"/home/me/src/tavelin/scripts/run.sh\" \"/opt/Tavelin Apps/bin/tavelin\"\n"),
      std::string::npos)
      << read(options.entry);
}

TEST_F(AutostartTest, SwitchedOffEntriesCountAsDisabled) {
  Autostart a(options);
  for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
    fs::create_directories(options.entry.parent_path());
    std::ofstream(options.entry) << "[Desktop Entry]\nType=Application\nExec=x\n" << line << "\n";
    EXPECT_FALSE(*a.is_enabled()) << line;
  }
  // Hidden counts only in the main group. Here it belongs to an action's group, so the entry stays
  // enabled.
  std::ofstream(options.entry) << "[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n";
  EXPECT_TRUE(*a.is_enabled());
}

TEST(AutostartExec, QuotingFollowsTheDesktopEntryRules) {
  EXPECT_EQ(quote_exec_argument("/usr/bin/tavelin"), "\"/usr/bin/tavelin\"");
  // Two rules apply in turn: quoting puts a backslash before $, a backtick, a quote or a
  // backslash, then the file format doubles each backslash. A $ thus gets two in front, and a
  // single backslash becomes four.
  EXPECT_EQ(quote_exec_argument("/a b/$x`y\"z"), "\"/a b/\\\\$x\\\\`y\\\\\"z\"");
  EXPECT_EQ(quote_exec_argument("/back\\slash"), "\"/back\\\\\\\\slash\"");
  // A launcher expands %f, %u, ...: a literal percent sign is doubled.
  EXPECT_EQ(quote_exec_argument("/opt/100%/%f/tavelin"), "\"/opt/100%%/%%f/tavelin\"");
}

TEST(AutostartDefaults, UseXdgConfigHomeThisExecutableAndTheLauncherThatStartedIt) {
  ::setenv("XDG_CONFIG_HOME", "/tmp/xdg-test-config", 1);
  ::unsetenv(kLauncherVariable);
  shell::PackageInfo p;
  p.product_name = "Tavelin";
  p.package_name = "tavelin";
  auto o = default_autostart_options(p);
  ASSERT_TRUE(o) << o.message();
  EXPECT_EQ(o->entry, fs::path("/tmp/xdg-test-config/autostart/tavelin.desktop"));
  EXPECT_TRUE(fs::exists(o->executable));
  EXPECT_TRUE(o->launcher.empty());
  // Only an absolute launcher is kept. A relative one would depend on the directory the login
  // session starts in, so it is dropped like an empty value.
  for (const auto& [value, launcher] : std::vector<std::pair<const char*, const char*>>{
           {"/src/tavelin/scripts/run.sh", "/src/tavelin/scripts/run.sh"}, {"scripts/run.sh", ""}, {"", ""}}) {
    ::setenv(kLauncherVariable, value, 1);
    EXPECT_EQ(default_autostart_options(p)->launcher, fs::path(launcher)) << value;
  }
  ::unsetenv(kLauncherVariable);
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(AutostartTest, PluginAnswersItsThreeCommands) {
  test::TestApp t;
  t.build();
  auto plugin = make_autostart_plugin(options);
  EXPECT_EQ(plugin->name(), "autostart");
  // Sends one command and returns its reply. The reply must arrive before handle() returns:
  // value() throws when there is none, and the responder refers to a local variable.
  auto call = [&](const char* command) {
    std::optional<std::pair<bool, base::Json>> got;
    shell::Invocation inv;
    inv.command = command;
    inv.reply = shell::Responder([&](bool ok, base::Json v) { got = {ok, v}; });
    plugin->handle(*t.app, command, std::move(inv));
    return got.value();
  };
  EXPECT_EQ(call("is_enabled"), std::make_pair(true, base::Json(false)));
  EXPECT_EQ(call("enable"), std::make_pair(true, base::Json(nullptr)));
  EXPECT_EQ(call("is_enabled"), std::make_pair(true, base::Json(true)));
  EXPECT_EQ(call("disable"), std::make_pair(true, base::Json(nullptr)));
  EXPECT_EQ(call("is_enabled"), std::make_pair(true, base::Json(false)));
  // An unknown command must still be answered, with a failure.
  EXPECT_FALSE(call("launch").first);
}

}  // namespace
}  // namespace tavelin::window
