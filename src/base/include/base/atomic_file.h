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

Result<void> write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> contents);
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view contents);

// Where a write to `path` lands: the path after following symbolic links, to a file that need
// not exist. Fails on a loop of links.
Result<std::filesystem::path> resolve_write_target(const std::filesystem::path& path);

}  // namespace base
