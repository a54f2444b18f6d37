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
// layer of a PDF; invalid UTF-8 becomes U+FFFD. Blocks: call it off the main thread.
base::Result<std::string> read_file_text(const std::string& path);

// Writes `contents` to `path` with base::write_file_atomically: a failed write leaves any earlier
// file as it was, a symbolic link keeps pointing at the file that now holds the contents.
// Blocks: call it off the main thread.
base::Result<void> write_file_bytes(const std::string& path, std::span<const std::uint8_t> contents);

// One page of a PDF's text as the reader lays it out (columns of the page side by side on each
// line, indentation kept) with a two-column page put in reading order: when every line is blank
// across one vertical strip at least three characters wide and enough lines have text on both
// sides of it, the lines' left parts come first, then a blank line and their right parts (each
// column keeps its own indentation). Any other page comes back unchanged.
std::string split_page_columns(std::string_view page);

// read_file_text and write_file_bytes, both tasks whose file work runs on the blocking pool.
void register_file_commands(CommandTable& table);

}  // namespace tavelin
