#pragma once
// Where an update goes and how the program starts again. On Linux the program is one file (its
// interface is compiled in), so installing an update replaces that file.
#include <base/result.h>

#include <filesystem>
#include <string>
#include <vector>

namespace updater {

// The running program's file. Read it at start: once an update has replaced the file, the
// kernel's link names the old, deleted one.
base::Result<std::filesystem::path> running_program();

// The file an install replaces (links followed), when this user may replace it in place: it is
// a regular file that the user can write, in a folder the user can write. Otherwise an error
// that says so.
base::Result<std::filesystem::path> replaceable_target(const std::filesystem::path& program);

// Replaces this process with `program` started with `args` (args[0] included), keeping the
// environment. Returns only on failure.
base::Result<void> exec_program(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace updater
