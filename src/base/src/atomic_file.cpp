#include <base/atomic_file.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <random>
#include <string>
#include <system_error>

namespace base {

namespace {

namespace fs = std::filesystem;

std::string sys_error(int e) { return std::error_code(e, std::generic_category()).message(); }

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now; the close's own error matters for a file just written (NFS reports late).
  int close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd);
  }

 private:
  int fd_;
};

std::string random_suffix() {
  static std::atomic<std::uint64_t> counter{0};
  static const std::uint64_t seed = std::random_device{}();
  std::mt19937_64 gen(seed ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL) ^ static_cast<std::uint64_t>(::getpid()));
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string s;
  for (int i = 0; i < 10; ++i) s.push_back(kDigits[gen() % 36]);
  return s;
}

Result<void> write_all(int fd, std::span<const std::uint8_t> contents) {
  std::size_t done = 0;
  while (done < contents.size()) {
    ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(sys_error(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// Flushes the folder's entries, so a rename in it survives a crash.
Result<void> sync_folder(const fs::path& folder) {
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return err(sys_error(errno));
  // A file system that cannot sync folders (EINVAL) has nothing more to offer.
  if (::fsync(dir.get()) != 0 && errno != EINVAL) return err(sys_error(errno));
  return {};
}

}  // namespace

Result<fs::path> resolve_write_target(const fs::path& path) {
  fs::path target = path;
  // As many hops as the kernel follows itself before it gives up with ELOOP.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    std::string buf(PATH_MAX, '\0');
    const ssize_t n = ::readlink(target.c_str(), buf.data(), buf.size());
    if (n < 0) return err(sys_error(errno));
    buf.resize(static_cast<std::size_t>(n));
    fs::path next(buf);
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return err(sys_error(ELOOP));
}

Result<void> write_file_atomically(const fs::path& path, std::span<const std::uint8_t> contents) {
  BASE_TRY(const fs::path target, resolve_write_target(path));
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");

  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;

  fs::path temp;
  int opened = -1;
  for (int attempt = 0; attempt < 16 && opened < 0; ++attempt) {
    temp = folder / (".tavelin-write-" + random_suffix() + ".tmp");
    opened = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (opened < 0 && errno != EEXIST) break;
  }
  if (opened < 0) return err(sys_error(errno));
  Fd file(opened);

  auto fail = [&](std::string why) -> Result<void> {
    if (file.get() >= 0) file.close();
    ::unlink(temp.c_str());
    return Error{std::move(why)};
  };
  // The replacement keeps the permissions the file had.
  if (exists && S_ISREG(existing.st_mode) && ::fchmod(file.get(), existing.st_mode & 07777) != 0) {
    return fail(sys_error(errno));
  }
  if (auto w = write_all(file.get(), contents); !w) return fail(w.message());
  if (::fsync(file.get()) != 0) return fail(sys_error(errno));
  if (file.close() != 0) return fail(sys_error(errno));
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(sys_error(errno));
  return sync_folder(folder);
}

Result<void> write_file_atomically(const fs::path& path, std::string_view contents) {
  return write_file_atomically(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()));
}

}  // namespace base
