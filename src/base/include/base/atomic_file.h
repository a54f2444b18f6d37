#pragma once
// Replacing a file's contents so that readers, and the disk after a crash, see either the old
// contents or the new ones, never a mix or nothing. The one routine for every file the program
// writes whole:
// - A symbolic link is followed to the file it names, also when that file does not exist yet:
//   the link stays, its target gets the contents.
// - The contents go to a new file in the target's folder, which is flushed to disk and takes the
//   permissions of the file it replaces (a new file gets 0666 less the umask); it is then renamed
//   over the target, and the folder is flushed so that the new name survives a crash too.
// - On failure the target is as it was and no temporary file is left behind.
// Side effects of replacing rather than rewriting: hard links to the old file keep the old
// contents, and a folder in which no new file can be created refuses the write.
// Errors are the system's words for the cause ("Permission denied", "No space left on device").
#include <base/result.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace base {

// The same replacement fed piece by piece, for contents too large to hold at once (an update of
// the program). Nothing reaches the target before commit(); a StagedWrite dropped without a
// commit, or one whose commit failed, removes its temporary file.
class StagedWrite {
 public:
  // Resolves the target as above and opens the temporary file in its folder.
  static Result<StagedWrite> begin(const std::filesystem::path& path);
  StagedWrite(StagedWrite&& other) noexcept;
  StagedWrite& operator=(StagedWrite&& other) noexcept;
  StagedWrite(const StagedWrite&) = delete;
  StagedWrite& operator=(const StagedWrite&) = delete;
  ~StagedWrite();

  Result<void> write(std::span<const std::uint8_t> bytes);
  Result<void> write(std::string_view bytes);
  // Flushes the contents, gives them the replaced file's permissions, renames them over the
  // target and flushes the folder. Once only; the StagedWrite is spent afterwards either way.
  Result<void> commit();
  // Removes the temporary file now (also done by the destructor).
  void abort();

  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& temporary() const { return temp_; }

 private:
  StagedWrite() = default;
  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  bool replaces_ = false;  // the target existed as a regular file
  unsigned mode_ = 0;      // its permission bits
};

Result<void> write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> contents);
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view contents);

// Where a write to `path` lands: the path after following symbolic links, to a file that need
// not exist. Fails on a loop of links.
Result<std::filesystem::path> resolve_write_target(const std::filesystem::path& path);

}  // namespace base
