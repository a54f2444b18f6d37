#pragma once
#include <shell/config.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavelin {

struct RunOptions {
  bool automation = false;        // allow WebDriver to drive the windows (--automation)
  std::vector<std::string> args;  // the command line as given (argv[0] first), for a restart
};

// The program started again for a piece of work of its own (reading a PDF's text under limits):
// does that work and returns the exit status; nullopt when the command line is the program's.
// `main` calls it before anything else.
std::optional<int> run_helper_if_asked(int argc, char** argv);

// Parses the program's own flags (--automation); unknown flags end start-up with a message.
RunOptions parse_args(int argc, char** argv);

// The one entry of the program: starts everything and runs the event loop. Returns the
// process exit status.
// `assets` is the embedded web UI.
int run(const RunOptions& options, std::span<const shell::Asset> assets);

}  // namespace tavelin
