/*
 * Looks up desktop programs on PATH and launches them without waiting for them to finish. A caller
 * passes a list of command lines in order of preference; the first whose program is found is
 * started, and its process id is handed over for later collection. Failures come back as error
 * results with a readable text.
 */
#include <speaker/linux/process_runner.h>

#include <base/process.h>

#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace tavelin::speaker::linux_desktop {
namespace {
// The regular-file test matters because directories usually pass the X_OK check too.
bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}
}  // namespace

std::optional<std::string> find_program(const std::string& program, const char* path_env) {
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string::npos) {
    if (is_executable_file(program)) return program;
    return std::nullopt;
  }
  const char* path = path_env ? path_env : std::getenv("PATH");
  // The fallback applies only when PATH is unset; an empty PATH is searched as one empty entry.
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // `<=` keeps a trailing empty entry: "/usr/bin:" has size 9, so start = 9 still gives one more
  // round, for ".".
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    std::string candidate = end > start ? dirs.substr(start, end - start) : std::string(".");
    candidate.push_back('/');
    candidate.append(program);
    if (is_executable_file(candidate)) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

base::Result<void> spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return base::err("no program to start");
  const auto started = base::spawn_program(argv);
  if (!started) return base::err("Failed to launch ", argv[0], ": ", std::strerror(started.error));
  // Nobody waits for the program; it is collected when it ends.
  base::reap_when_done(started.pid);
  return {};
}

base::Result<void> open_first_installed(const std::vector<std::vector<std::string>>& candidates,
                                        std::string_view what) {
  std::string tried;
  for (const auto& argv : candidates) {
    if (argv.empty()) continue;
    // The first program found decides: if starting it fails, that error is returned and later
    // candidates are not tried.
    if (find_program(argv[0])) return spawn_detached(argv);
    if (!tried.empty()) tried += ", ";
    tried += argv[0];
  }
  return base::err("No ", what, " program is installed (looked for ", tried, ")");
}

const std::vector<std::vector<std::string>>& sound_settings_programs() {
  // Built once, on the first call, so the returned reference stays valid afterwards.
  static const std::vector<std::vector<std::string>> programs = {
      {"pavucontrol"},
      {"gnome-control-center", "sound"},
      {"pavucontrol-qt"},
      {"systemsettings", "kcm_pulseaudio"},
      {"systemsettings5", "kcm_pulseaudio"},
      {"mate-volume-control"},
      {"cinnamon-settings", "sound"},
  };
  return programs;
}

}  // namespace tavelin::speaker::linux_desktop
