// The opener: which addresses a page may open, the arguments, and the real handler started
// through PATH without a shell.
#include "plugin_fixture.h"

#include <plugins/opener.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using base::Json;
using plugins_test::PluginHarness;
using plugins_test::TempDir;

// The harness grants these patterns to the windows "main" and "dashboard"; the scope test below
// passes them to the check directly. The star stands for any rest of the address.
const std::vector<std::string> kScope = {"mailto:*", "tel:*", "http://*", "https://*"};

TEST(OpenerScope, AllowsTheFourSchemesWithAnyRestAndNothingElse) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://example.com", true},
      {"https://example.com/a/b?q=1#frag", true},
      {"http://127.0.0.1:8080/x", true},
      {"HTTPS://Example.com/Path", true},
      {"mailto:someone@example.com?subject=Hi", true},
      {"tel:+441234567890", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"ftp://example.com/", false},
      {"https:example.com", false},  // not an address under "https://"
      {"xhttps://example.com", false},
      {" https://example.com", false},
      {"https://example.com/\nInjected: yes", false},
      {"https://exa\tmple.com", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(plugins::opener_scope_allows(kScope, c.url), c.allowed) << c.url;
  // An empty scope allows no address; it does not mean that there are no limits.
  EXPECT_FALSE(plugins::opener_scope_allows({}, "https://example.com"));
}

struct OpenerPluginTest : testing::Test {
  // Stands in for the desktop and records what it was asked to open or reveal, so a test can show
  // that a refused call went no further than the plugin.
  std::shared_ptr<plugins::SimulatedOpener> desktop = std::make_shared<plugins::SimulatedOpener>();
  PluginHarness h;
  void SetUp() override { h.start(plugins::make_opener_plugin(desktop), {"open_url", "reveal_item_in_dir"}, kScope); }
};

TEST_F(OpenerPluginTest, OpensAnAllowedAddressAndRefusesTheRestBeforeTheDesktopSeesIt) {
  EXPECT_EQ(h.call("open_url", {{"url", "https://example.com/docs"}}).error(), "");
  EXPECT_EQ(h.call_as("dashboard", "open_url", {{"url", "mailto:a@example.com"}}).error(), "");

  // The command is granted to this window, so it is the URL scope that refuses here.
  EXPECT_EQ(h.call("open_url", {{"url", "file:///etc/passwd"}}).error(),
            "Failed to open URL: file:///etc/passwd is not an allowed address");
  // The address alone would be allowed; the `with` argument is enough to refuse the call, whatever
  // program it names.
  EXPECT_EQ(h.call("open_url", {{"url", "https://example.com"}, {"with", "/bin/sh"}}).error(),
            "Failed to open URL: opening with a chosen program is not supported");
  // The selection windows are granted nothing; the shell refuses before the plugin runs.
  EXPECT_NE(h.call_as("capture-overlay-0", "open_url", {{"url", "https://example.com"}}).error(), "");

  // Of five calls, the two allowed ones arrived, in order.
  EXPECT_EQ(desktop->opened(), (std::vector<std::string>{"https://example.com/docs", "mailto:a@example.com"}));
}

TEST_F(OpenerPluginTest, ArgumentErrorsAndDesktopFailuresAreOneText) {
  EXPECT_EQ(h.call("open_url", Json::object()).error(),
            "invalid args `url` for command `plugin:opener|open_url`: command plugin:opener|open_url missing required "
            "key url");
  EXPECT_EQ(h.call("open_url", {{"url", 5}}).error(),
            "invalid args `url` for command `plugin:opener|open_url`: invalid type: integer `5`, expected a string");
  // From here the desktop fails, and its reason follows the same prefix that a scope refusal gets.
  desktop->fail_with("no program is set up to open it");
  EXPECT_EQ(h.call("open_url", {{"url", "https://example.com"}}).error(),
            "Failed to open URL: no program is set up to open it");
}

TEST_F(OpenerPluginTest, RevealsOnlyAnExistingAbsolutePath) {
  TempDir dir;
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // plugin looks for it.
  std::ofstream(dir / "notes.txt") << "x";
  EXPECT_EQ(h.call("reveal_item_in_dir", {{"path", (dir / "notes.txt").string()}}).error(), "");
  // A relative path is refused for its form, before the question of whether the file exists.
  EXPECT_EQ(h.call("reveal_item_in_dir", {{"path", "notes.txt"}}).error(),
            "Failed to reveal item: not an absolute path: notes.txt");
  EXPECT_EQ(h.call("reveal_item_in_dir", {{"path", (dir / "gone.txt").string()}}).error(),
            "Failed to reveal item: no such file or folder: " + (dir / "gone.txt").string());
  // Only the existing file reached the desktop.
  EXPECT_EQ(desktop->revealed(), (std::vector<std::filesystem::path>{dir / "notes.txt"}));
}

// The real handler, with a stand-in xdg-open first on PATH that records its arguments one per
// line and exits with the status in its folder's "status" file.
struct LinuxOpenerTest : testing::Test {
  TempDir bin;
  // Copied into strings, because the pointer getenv returns may stop being valid once setenv
  // changes the variable.
  std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  std::string saved_bus = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
  // Members are built before SetUp runs, so this opener exists before PATH changes. The tests
  // therefore rely on the handler being looked up at the time of a call.
  std::shared_ptr<plugins::Opener> opener = plugins::make_linux_opener();

  void SetUp() override {
    std::ofstream script(bin / "xdg-open");
    // The arguments are appended, so two calls in one test add up in the same file. Without a
    // "status" file `cat` fails and the script exits with 0.
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << (bin / "args").string() << "'; done\n"
           << "exit $(cat '" << (bin / "status").string() << "' 2>/dev/null || echo 0)\n";
    // The text must be flushed and the file closed before it is run: Linux refuses to execute a
    // file that is still open for writing.
    script.close();
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    // The folder goes in front of the old PATH instead of replacing it, because the script itself
    // needs `cat`.
    setenv("PATH", (bin.path().string() + ":" + saved_path).c_str(), 1);
    // No file manager to ask: revealing falls back to opening the folder.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  }
  // The environment belongs to the whole test process, so it is put back for the tests that
  // follow. A bus address that was not set is removed again, not left as an empty string.
  void TearDown() override {
    setenv("PATH", saved_path.c_str(), 1);
    if (saved_bus.empty()) unsetenv("DBUS_SESSION_BUS_ADDRESS");
    else setenv("DBUS_SESSION_BUS_ADDRESS", saved_bus.c_str(), 1);
  }
  // Gives an empty string if the script has not run, since the file is then missing.
  std::string args() {
    std::ifstream in(bin / "args");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(LinuxOpenerTest, HandsTheAddressOverAsOneArgumentWithoutAShell) {
  // Had a shell seen this address, `$(touch pwned)` would have created a file in the working
  // directory, and the `&` and `;` would have split the line into several commands.
  const std::string url = "https://example.com/?q=$(touch pwned)&x=`id`;echo hi";
  ASSERT_TRUE(opener->open_url(url));
  // One recorded line means the script got one argument, with nothing expanded or cut off.
  EXPECT_EQ(args(), url + "\n");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(LinuxOpenerTest, ReportsTheHandlersVerdict) {
  // Exit status 3 has a text of its own; 4, tried next, is reported by its number.
  std::ofstream(bin / "status") << "3";
  auto r = opener->open_url("https://example.com");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.message(), "no program is set up to open it");
  std::ofstream(bin / "status", std::ios::trunc) << "4";
  r = opener->open_url("https://example.com");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.message(), "xdg-open failed (exit status 4)");

  setenv("PATH", (bin / "empty").c_str(), 1);
  r = opener->open_url("https://example.com");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.message(), "xdg-open is not installed");
}

TEST_F(LinuxOpenerTest, RevealWithoutAFileManagerOpensTheContainingFolder) {
  std::filesystem::create_directories(bin / "docs");
  std::ofstream(bin / "docs" / "a b.txt") << "x";
  // With the session bus disabled, the folder that holds the file is opened instead, so the script
  // sees ".../docs" and not the file's name.
  ASSERT_TRUE(opener->reveal(bin / "docs" / "a b.txt"));
  EXPECT_EQ(args(), (bin / "docs").string() + "\n");
}

}  // namespace
