#pragma once
// Files that only this user may read. The program keeps transcripts, sessions and settings in
// its own folders: they are 0700, its databases 0600, and nothing in them is left readable by
// the group or by others. Folders and files of an older install are tightened the same way.
#include <base/result.h>

#include <filesystem>

namespace base {

// Creates `folder` 0700 (missing parents as usual), or takes the group's and others' rights
// away from an existing one.
Result<void> make_private_folder(const std::filesystem::path& folder);

// Takes the group's and others' rights away from everything below `folder`, which must exist.
// Symbolic links are neither changed nor followed.
Result<void> tighten_tree(const std::filesystem::path& folder);

// Creates `file` empty and 0600 when it is missing; takes the group's and others' rights away
// from an existing one (a link is followed: the user may keep the file elsewhere). Fails on
// anything but a regular file.
Result<void> make_private_file(const std::filesystem::path& file);

}  // namespace base
