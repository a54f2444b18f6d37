#pragma once
// Start at login through an XDG autostart entry: $XDG_CONFIG_HOME/autostart/<name>.desktop
// (~/.config/autostart without XDG_CONFIG_HOME) that starts the program with no arguments.
// Pages reach it as the plugin "autostart" with the commands enable, disable and is_enabled.
//
// A program started by a launcher that runs what it needs beside it (`make run` starts it with
// the local backend server, through scripts/run.sh) is started at login the same way: the
// launcher names itself in TAVELIN_LAUNCHER, and the entry runs `<launcher> <program>`.
#include <base/result.h>
#include <shell/config.h>
#include <shell/plugin.h>

#include <filesystem>
#include <memory>
#include <string>

namespace tavelin::window {

struct AutostartOptions {
  std::string app_name;              // Name= of the entry
  std::string comment;               // Comment=
  std::filesystem::path executable;  // started with no arguments
  std::filesystem::path entry;       // the .desktop file
  std::filesystem::path launcher;    // when set, the entry runs it with the executable as its one argument
};

inline constexpr const char* kLauncherVariable = "TAVELIN_LAUNCHER";

// Options for this process: its own executable (/proc/self/exe), the per-user autostart folder,
// and the launcher TAVELIN_LAUNCHER names (an absolute path; anything else is not used).
base::Result<AutostartOptions> default_autostart_options(const shell::PackageInfo& package);

class Autostart {
 public:
  explicit Autostart(AutostartOptions options) : options_(std::move(options)) {}
  base::Result<void> enable() const;
  base::Result<void> disable() const;
  // True when the entry exists and is not switched off (Hidden=true, X-GNOME-Autostart-enabled=false).
  base::Result<bool> is_enabled() const;
  // The text of the entry that enable() writes.
  std::string entry_text() const;
  const AutostartOptions& options() const { return options_; }

 private:
  AutostartOptions options_;
};

// Quotes a path for an Exec= line of a desktop entry.
std::string quote_exec_argument(const std::string& arg);

std::unique_ptr<shell::Plugin> make_autostart_plugin(AutostartOptions options);

}  // namespace tavelin::window
