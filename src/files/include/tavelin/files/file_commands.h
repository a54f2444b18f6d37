#pragma once
// Reading and writing the user's files for the pages, which cannot touch the file system.
#include <base/result.h>
#include <tavelin/command/table.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tavelin {

inline constexpr std::uint64_t kMaxReadableFileBytes = 15 * 1024 * 1024;

// The text of a plain-text, code or markdown file (by extension or well-known name), or the text
// layer of a PDF (read_pdf_text_blocking); invalid UTF-8 becomes U+FFFD. Blocks: call it off the
// main thread.
base::Result<std::string> read_file_text(const std::string& path);

// Writes `contents` to `path` with base::write_file_atomically: a failed write leaves any earlier
// file as it was, a symbolic link keeps pointing at the file that now holds the contents.
// Blocks: call it off the main thread.
base::Result<void> write_file_bytes(const std::string& path, std::span<const std::uint8_t> contents);

// read_file_text and write_file_bytes, both tasks whose file work runs on the blocking pool; a
// PDF's text comes from read_pdf_text, which waits for its reader without holding a thread.
void register_file_commands(CommandTable& table);

}  // namespace tavelin
