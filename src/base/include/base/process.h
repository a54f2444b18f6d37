#pragma once
// Starting other programs: no shell, nothing of ours handed on, and someone always collects them.
#include <base/result.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace base {

// A program started by spawn_program, or the errno value that kept it from starting.
struct Spawned {
  pid_t pid = -1;
  int error = 0;
  explicit operator bool() const { return error == 0; }
};

// Starts argv[0], looked up through PATH, with the arguments as they stand (no shell: each is one
// argument). Its input is /dev/null and it inherits none of this process's descriptors beyond
// the standard three (the database, the web view's sockets and pipes stay ours).
Spawned spawn_program(const std::vector<std::string>& argv);

// The same, with the program's standard output going to `output` (a pipe's writing end, say)
// instead of ours.
Spawned spawn_program(const std::vector<std::string>& argv, int output);

// Collects the program's exit status when it ends, on a thread of its own, for a program nobody
// waits for (one that is never collected lingers as a zombie).
void reap_when_done(pid_t pid);

// Waits up to `timeout` for the program to end: its wait status, or nullopt while it still runs
// (reap_when_done then). An error when it can no longer be waited for.
Result<std::optional<int>> wait_for_exit(pid_t pid, std::chrono::milliseconds timeout);

}  // namespace base
