/*
 * Starts the program at login by keeping a desktop entry in the user's autostart folder.
 * default_autostart_options works out names and paths from the package and the environment,
 * Autostart writes, deletes or reads the entry at that path, and the plugin exposes those three
 * operations as commands. The file itself is the only record of the setting, so a change made to
 * it by another program is seen by the next is_enabled call.
 */
#include <window/autostart.h>

#include <base/atomic_file.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace tavelin::window {
namespace fs = std::filesystem;

// Fails when the executable's link cannot be read or when no configuration folder can be derived;
// empty package fields are not errors.
base::Result<AutostartOptions> default_autostart_options(const shell::PackageInfo& package) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return base::err("cannot find the program's executable: ", ec.message());
  fs::path config;
  // An unset, empty or relative XDG_CONFIG_HOME counts as missing, and HOME is used instead:
  // HOME=/home/u gives /home/u/.config.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x && fs::path(x).is_absolute()) config = x;
  else if (const char* home = std::getenv("HOME"); home && *home) config = fs::path(home) / ".config";
  else return base::err("neither XDG_CONFIG_HOME nor HOME is set");
  // The file name prefers package_name and the displayed name prefers product_name, each falling
  // back to the other, so the entry path never ends in a bare ".desktop".
  std::string name = package.package_name.empty() ? package.product_name : package.package_name;
  if (name.empty()) name = "app";
  AutostartOptions o;
  o.app_name = package.product_name.empty() ? name : package.product_name;
  o.comment = package.description;
  o.executable = exe;
  o.entry = config / "autostart" / (name + ".desktop");
  // A relative launcher path is ignored, since it would depend on the working directory at login.
  if (const char* l = std::getenv(kLauncherVariable); l && *l && fs::path(l).is_absolute()) o.launcher = l;
  return o;
}

std::string quote_exec_argument(const std::string& arg) {
  // Desktop entry rules: inside double quotes, `"`, `` ` ``, `$` and `\` take a backslash and a
  // literal `%` is written `%%` (a launcher would read "%f" in a folder name as a field code); the
  // string escaping of the value then doubles every backslash.
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  // The second pass runs over the finished quoted text, so it also doubles the backslashes added
  // above: a$b becomes "a\$b" and then "a\\$b", and a literal backslash ends up as four.
  for (char c : quoted) {
    if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

namespace {
// A line break in a name or description would end its value and turn the rest into a separate line
// of the entry, so breaks become spaces.
std::string one_line(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}
}  // namespace

std::string Autostart::entry_text() const {
  std::ostringstream out;
  out << "[Desktop Entry]\n"
      << "Type=Application\n"
      << "Version=1.0\n"
      << "Name=" << one_line(options_.app_name) << "\n";
  if (!options_.comment.empty()) out << "Comment=" << one_line(options_.comment) << "\n";
  out << "Exec=";
  // The launcher, when set, is the program that runs and gets the executable as its first
  // argument; both are quoted separately so that the space between them still splits.
  if (!options_.launcher.empty()) out << quote_exec_argument(options_.launcher.string()) << " ";
  out << quote_exec_argument(options_.executable.string()) << "\n"
      << "Terminal=false\n"
      << "StartupNotify=false\n"
      << "X-GNOME-Autostart-enabled=true\n";
  return out.str();
}

base::Result<void> Autostart::enable() const {
  std::error_code ec;
  // The autostart folder may not exist yet; creating one that already exists is not an error.
  fs::create_directories(options_.entry.parent_path(), ec);
  if (ec) return base::err("cannot create ", options_.entry.parent_path().string(), ": ", ec.message());
  return base::write_file_atomically(options_.entry, entry_text()).context("cannot write " + options_.entry.string());
}

base::Result<void> Autostart::disable() const {
  std::error_code ec;
  // remove reports no error for a file that is not there, so disabling twice succeeds.
  fs::remove(options_.entry, ec);
  if (ec) return base::err("cannot remove ", options_.entry.string(), ": ", ec.message());
  return {};
}

// A missing entry means disabled, while one that exists but cannot be opened is an error. The
// switches are looked for in the text, because an entry can be present and still turned off.
base::Result<bool> Autostart::is_enabled() const {
  std::error_code ec;
  if (!fs::exists(options_.entry, ec)) return false;
  std::ifstream f(options_.entry);
  if (!f) return base::err("cannot read ", options_.entry.string());
  std::string line;
  bool in_entry = false;
  while (std::getline(f, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      // Keys count only inside the main group; the same key under another header, such as an
      // action's group, is ignored.
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    if (!in_entry) continue;
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
  }
  return true;
}

namespace {

class AutostartPlugin final : public shell::Plugin {
 public:
  explicit AutostartPlugin(AutostartOptions o) : autostart_(std::move(o)) {
    // The plugin lives as long as the application that dispatches to it.
    commands_.add_sync("enable", [this](shell::CommandContext&) { return autostart_.enable(); });
    commands_.add_sync("disable", [this](shell::CommandContext&) { return autostart_.disable(); });
    commands_.add_sync("is_enabled", [this](shell::CommandContext&) -> base::Result<base::Json> {
      BASE_TRY(bool enabled, autostart_.is_enabled());
      return base::Json(enabled);
    });
  }
  std::string_view name() const override { return "autostart"; }

  // Empty paths are refused here, before enable could write an entry that starts nothing.
  base::Result<void> setup(shell::App&) override {
    if (autostart_.options().executable.empty()) return base::err("no executable to start at login");
    if (autostart_.options().entry.empty()) return base::err("no autostart folder");
    return {};
  }

 private:
  Autostart autostart_;
};

}  // namespace

std::unique_ptr<shell::Plugin> make_autostart_plugin(AutostartOptions options) {
  return std::make_unique<AutostartPlugin>(std::move(options));
}

}  // namespace tavelin::window
