#pragma once
// Reading and writing the user's files for the pages, which cannot touch the file system.
#include <base/result.h>
#include <tavelin/commands.h>

#include <cstdint>
#include <span>
#include <string>

namespace tavelin {

inline constexpr std::uint64_t kMaxReadableFileBytes = 15 * 1024 * 1024;

// The text of a plain-text, code or markdown file (by extension or well-known name), or the text
// layer of a PDF; invalid UTF-8 becomes U+FFFD. Blocks: call it off the main thread.
base::Result<std::string> read_file_text(const std::string& path);

// Writes `contents` to `path` through a temporary file in the same folder that then replaces
// the target, so a failed write leaves any earlier file as it was.
base::Result<void> write_file_bytes(const std::string& path, std::span<const std::uint8_t> contents);

// read_file_text (a task: the reading and PDF parsing run on the blocking pool) and
// write_file_bytes (on the main thread).
void register_file_commands(CommandTable& table);

}  // namespace tavelin
