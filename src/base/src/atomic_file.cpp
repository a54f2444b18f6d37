/*
 * Replaces a file's contents so that a reader of the path finds either the old file or the
 * complete new one. The bytes go to a temporary file beside the target, are flushed to disk, and a
 * rename then puts them in place. begin() finds the real target and opens the temporary file,
 * write() may run several times, and commit() finishes; without a commit the destructor removes
 * the temporary file and leaves the target untouched. After a failed write or a commit no
 * descriptor is open, so further calls return an error.
 */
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
#include <utility>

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

// The counter separates calls within one process, and the pid separates forked children that share
// the seed. A clash is still possible; begin() handles it with O_EXCL and another try.
std::string random_suffix() {
  static std::atomic<std::uint64_t> counter{0};
  static const std::uint64_t seed = std::random_device{}();
  std::mt19937_64 gen(seed ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL) ^ static_cast<std::uint64_t>(::getpid()));
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string s;
  for (int i = 0; i < 10; ++i) s.push_back(kDigits[gen() % 36]);
  return s;
}

// ::write may take fewer bytes than asked: if 4 of 10 are taken, the next turn offers the
// remaining 6 from offset 4. A signal that arrives before any byte went out (EINTR) just repeats
// the call.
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

// Follows links by hand because rename() would replace the link itself, not the file behind it. A
// path that doesn't exist is returned as it is, so a new file, or one named by a dangling link,
// can be created.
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
    // A relative link counts from the folder holding it: a/link pointing to ../b becomes a/../b.
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return err(sys_error(ELOOP));
}

Result<StagedWrite> StagedWrite::begin(const fs::path& path) {
  BASE_TRY(const fs::path target, resolve_write_target(path));
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");

  StagedWrite staged;
  staged.target_ = target;
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    staged.replaces_ = true;
    staged.mode_ = existing.st_mode & 07777;
  }
  for (int attempt = 0; attempt < 16 && staged.fd_ < 0; ++attempt) {
    // Same folder as the target, since rename() can't cross file systems.
    staged.temp_ = folder / (".tavelin-write-" + random_suffix() + ".tmp");
    staged.fd_ = ::open(staged.temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (staged.fd_ < 0 && errno != EEXIST) break;
  }
  if (staged.fd_ < 0) {
    const int e = errno;
    // Cleared so that the destructor doesn't unlink a name this object never created.
    staged.temp_.clear();
    return err(sys_error(e));
  }
  return staged;
}

StagedWrite::StagedWrite(StagedWrite&& o) noexcept
    : target_(std::move(o.target_)),
      temp_(std::move(o.temp_)),
      fd_(std::exchange(o.fd_, -1)),
      replaces_(o.replaces_),
      mode_(o.mode_) {
  o.temp_.clear();
}

StagedWrite& StagedWrite::operator=(StagedWrite&& o) noexcept {
  if (this != &o) {
    // Drops this object's own temporary file before its name and descriptor are overwritten.
    abort();
    target_ = std::move(o.target_);
    temp_ = std::move(o.temp_);
    o.temp_.clear();
    fd_ = std::exchange(o.fd_, -1);
    replaces_ = o.replaces_;
    mode_ = o.mode_;
  }
  return *this;
}

StagedWrite::~StagedWrite() { abort(); }

void StagedWrite::abort() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

Result<void> StagedWrite::write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return err("the staged file is already closed");
  if (auto w = write_all(fd_, bytes); !w) {
    abort();
    return w;
  }
  return {};
}

Result<void> StagedWrite::write(std::string_view bytes) {
  return write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Result<void> StagedWrite::commit() {
  if (fd_ < 0) return err("the staged file is already closed");
  // Takes errno by value, before abort() closes and unlinks and may change it.
  auto fail = [&](int e) -> Result<void> {
    abort();
    return err(sys_error(e));
  };
  // The replacement keeps the permissions the file had.
  if (replaces_ && ::fchmod(fd_, mode_) != 0) return fail(errno);
  // The contents must reach the disk before the rename, or a crash could leave the target's name
  // on an empty or partial file.
  if (::fsync(fd_) != 0) return fail(errno);
  if (::close(std::exchange(fd_, -1)) != 0) return fail(errno);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return fail(errno);
  // The temporary name is gone now, so abort() has nothing to unlink. An error from the folder
  // sync below leaves the new contents in place.
  temp_.clear();
  return sync_folder(target_.has_parent_path() ? target_.parent_path() : fs::path("."));
}

Result<void> write_file_atomically(const fs::path& path, std::span<const std::uint8_t> contents) {
  BASE_TRY(StagedWrite staged, StagedWrite::begin(path));
  BASE_TRY_VOID(staged.write(contents));
  return staged.commit();
}

Result<void> write_file_atomically(const fs::path& path, std::string_view contents) {
  return write_file_atomically(path,
                               std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(contents.data()),
                                                             contents.size()));
}

}  // namespace base
