/*
 * Finds the file of the running program, decides whether an update may replace it, and can start a
 * program in place of this process. The first two steps are separate because the path has to be
 * taken at start, while permissions are checked when an install is about to happen. System
 * failures come back as errors with the system's own message.
 */
#include <updater/install.h>

#include <base/atomic_file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <system_error>

namespace updater {

namespace fs = std::filesystem;

namespace {

std::string sys_error(int e) { return std::error_code(e, std::generic_category()).message(); }

base::Error not_replaceable(const fs::path& path, std::string_view why) {
  return base::err(path.string(), " cannot be replaced by this user (", why,
                   "); install the new version the way this copy was installed");
}

}  // namespace

base::Result<fs::path> running_program() {
  std::string buf(PATH_MAX, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n < 0) return base::err("cannot read the program's own path: ", sys_error(errno));
  // readlink() writes no terminating zero, so its return value is the one source of the length.
  buf.resize(static_cast<std::size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  // Linux adds this suffix once the file is unlinked; "/opt/app (deleted)" becomes "/opt/app", the
  // place where the file stood.
  if (buf.ends_with(kDeleted)) buf.resize(buf.size() - kDeleted.size());
  return fs::path(buf);
}

base::Result<fs::path> replaceable_target(const fs::path& program) {
  BASE_TRY(const fs::path target, base::resolve_write_target(program));
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return not_replaceable(target, sys_error(errno));
  if (!S_ISREG(st.st_mode)) return not_replaceable(target, "not a regular file");
  if (::access(target.c_str(), W_OK) != 0) return not_replaceable(target, sys_error(errno));
  // A bare file name has no parent path, so its folder is the current one.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // Putting a new file under this name changes the folder's entries, which takes write and search
  // permission on the folder, whatever the file's own mode.
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return not_replaceable(target, "its folder " + folder.string() + ": " + sys_error(errno));
  return target;
}

base::Result<void> exec_program(const fs::path& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  // execv() finds the end of the list by this null pointer; the other pointers borrow from args,
  // which outlives the call.
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  return base::err("cannot start ", program.string(), ": ", sys_error(errno));
}

}  // namespace updater
