/*
 * Starts child programs with posix_spawnp, giving them empty standard input and no inherited
 * descriptors above 2, and collects their exit status. Both spawn_program overloads end in
 * spawn_with, which reports failure as an errno value. The pid then belongs to either
 * reap_when_done or wait_for_exit, not both, since a child can be reaped just once.
 */
#include <base/process.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace base {
namespace {

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
};

// `output` < 0: the program writes to our standard output.
Spawned spawn_with(const std::vector<std::string>& argv, int output) {
  if (argv.empty()) return {.error = EINVAL};
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers borrow from `argv`, which outlives the spawn call; posix_spawnp doesn't write to
  // the strings.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  FileActions fa;
  posix_spawn_file_actions_addopen(&fa.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (output >= 0) posix_spawn_file_actions_adddup2(&fa.actions, output, STDOUT_FILENO);
  // Actions run in the order added, so `output` must be copied to standard output before this
  // closes it.
  posix_spawn_file_actions_addclosefrom_np(&fa.actions, 3);
  Spawned out;
  out.error = ::posix_spawnp(&out.pid, args[0], &fa.actions, nullptr, args.data(), environ);
  // After a failed spawn the pid is unspecified.
  if (out.error != 0) out.pid = -1;
  return out;
}

}  // namespace

Spawned spawn_program(const std::vector<std::string>& argv) { return spawn_with(argv, -1); }

Spawned spawn_program(const std::vector<std::string>& argv, int output) {
  if (output < 0) return {.error = EBADF};
  return spawn_with(argv, output);
}

void reap_when_done(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

Result<std::optional<int>> wait_for_exit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    // Polling comes before the deadline check, so a zero timeout still notices a finished child.
    // The value returned is the raw wait status: on Linux exit code 3 arrives as 768.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return std::optional<int>(status);
    if (done < 0 && errno != EINTR) return err(std::strerror(errno));
    if (std::chrono::steady_clock::now() >= deadline) return std::optional<int>{};
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace base
