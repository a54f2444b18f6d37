#pragma once
// Starting a desktop program without a shell and without waiting for it.
#include <base/result.h>

#include <optional>
#include <string>
#include <vector>

namespace tavelin::speaker::linux_desktop {

// The path of `program` found through PATH (or `program` itself when it holds a slash and is
// executable); nullopt when there is none.
std::optional<std::string> find_program(const std::string& program, const char* path_env = nullptr);

// Starts argv[0] (looked up through PATH) with its arguments, its input from /dev/null and none
// of our descriptors beyond the standard three (base::spawn_program); it is collected when it ends.
base::Result<void> spawn_detached(const std::vector<std::string>& argv);

// Starts the first of `candidates` whose program is installed.
base::Result<void> open_first_installed(const std::vector<std::vector<std::string>>& candidates, std::string_view what);

// The desktops' sound settings programs, in the order they are tried.
const std::vector<std::vector<std::string>>& sound_settings_programs();

}  // namespace tavelin::speaker::linux_desktop
