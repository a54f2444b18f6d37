#include <base/private_files.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace base {
namespace fs = std::filesystem;

namespace {

constexpr mode_t kShared = S_IRWXG | S_IRWXO;

std::string os_error(int e) { return std::strerror(e); }

// Drops the group's and others' rights from what `path` names (not following a link).
Result<void> tighten(const fs::path& path, const struct stat& st) {
  if (S_ISLNK(st.st_mode) || (st.st_mode & kShared) == 0) return {};
  if (::chmod(path.c_str(), st.st_mode & 07700) != 0)
    return err("cannot restrict ", path.string(), " to its owner: ", os_error(errno));
  return {};
}

}  // namespace

Result<void> make_private_folder(const fs::path& folder) {
  std::error_code ec;
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    fs::create_directories(folder.parent_path(), ec);
    if (ec) return err("cannot create ", folder.parent_path().string(), ": ", ec.message());
  }
  if (::mkdir(folder.c_str(), 0700) == 0) {
    // The umask may have taken owner rights too; the folder must be usable by its owner.
    if (::chmod(folder.c_str(), 0700) != 0)
      return err("cannot restrict ", folder.string(), " to its owner: ", os_error(errno));
    return {};
  }
  if (errno != EEXIST) return err("cannot create ", folder.string(), ": ", os_error(errno));
  struct stat st {};
  // Followed: a folder the user put elsewhere and linked here is the program's folder all the same.
  if (::stat(folder.c_str(), &st) != 0) return err("cannot read ", folder.string(), ": ", os_error(errno));
  if (!S_ISDIR(st.st_mode)) return err(folder.string(), " is not a folder");
  return tighten(folder, st);
}

Result<void> tighten_tree(const fs::path& folder) {
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
  if (ec) return err("cannot read ", folder.string(), ": ", ec.message());
  Result<void> first_failure;
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return err("cannot read ", folder.string(), ": ", ec.message());
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;  // gone meanwhile
    // Every entry is tried; the first failure is the one reported.
    if (auto r = tighten(it->path(), st); !r && first_failure) first_failure = std::move(r);
  }
  if (ec) return err("cannot read ", folder.string(), ": ", ec.message());
  return first_failure;
}

Result<void> make_private_file(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return err("cannot open ", file.string(), ": ", os_error(errno));
  struct stat st {};
  Result<void> out;
  if (::fstat(fd, &st) != 0) out = err("cannot read ", file.string(), ": ", os_error(errno));
  else if (!S_ISREG(st.st_mode)) out = err(file.string(), " is not a regular file");
  else if ((st.st_mode & kShared) != 0 && ::fchmod(fd, st.st_mode & 07700) != 0)
    out = err("cannot restrict ", file.string(), " to its owner: ", os_error(errno));
  ::close(fd);
  return out;
}

}  // namespace base
