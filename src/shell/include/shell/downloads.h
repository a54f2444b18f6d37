#pragma once
// Where a page's downloads go: the user's downloads folder, under a name the shell makes safe
// from what the page suggested. A page never chooses the folder or a path.
#include <base/result.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace shell {

// The suggested name reduced to one plain file name: only what follows the last slash or
// backslash, control characters and <>:"|?* replaced by "_", bytes that are not UTF-8 replaced
// too, surrounding blanks and dots trimmed (no hidden files, no "." or ".."), at most 200
// bytes with the extension kept; "download" when nothing is left.
std::string clean_download_name(std::string_view suggested);

// Creates `name` in `folder` (made when missing) exclusively, so no existing file is ever
// overwritten; when the name is taken, "name (1).ext", "name (2).ext", ... Returns the path
// of the new, empty file.
base::Result<std::filesystem::path> reserve_download_path(const std::filesystem::path& folder, const std::string& name);

}  // namespace shell
