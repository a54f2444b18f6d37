/*
 * Starts real programs with base::spawn_program and collects them with base::wait_for_exit. The
 * scripts report what they see of their own descriptors, which shows that standard input is
 * /dev/null and that the parent's other descriptors do not leak in. A start that fails carries an
 * errno value in its result, while a started program must still be waited for by its pid, which
 * can be done successfully only once.
 */
#include <base/process.h>

#include <gtest/gtest.h>
#include <testing/files.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using tavelin::testing::TempDir;

TEST(SpawnProgram, TheProgramGetsNoInputAndNoneOfOurDescriptors) {
  TempDir dir;
  const auto seen = dir / "seen";
  // A descriptor of ours that does not close on exec, as a library may leave one.
  const int ours = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(ours, 0);
  // dup2 leaves close-on-exec off on the copy, so descriptor 50 would reach the program unless the
  // spawning code closes it. The fixed number lets the script look for it.
  ASSERT_EQ(::dup2(ours, 50), 50);
  ::close(ours);

  const std::string script = "readlink /proc/self/fd/0 > '" + seen.string() +
                             "'; if [ -e /proc/self/fd/50 ]; then echo open; else echo closed; fi >> '" +
                             seen.string() + "'; exit 3";
  auto started = base::spawn_program({"sh", "-c", script});
  ::close(50);
  ASSERT_TRUE(started) << std::strerror(started.error);
  auto ended = base::wait_for_exit(started.pid, 10s);
  ASSERT_TRUE(ended) << ended.message();
  // There are two layers: the outer result says whether waiting worked, the inner optional whether
  // the program ended in time. The value inside is a raw wait status, to be read with the W
  // macros.
  ASSERT_TRUE(ended->has_value()) << "still running";
  EXPECT_TRUE(WIFEXITED(**ended));
  EXPECT_EQ(WEXITSTATUS(**ended), 3);
  EXPECT_EQ(tavelin::testing::read_all(seen), "/dev/null\nclosed\n");
}

TEST(SpawnProgram, OutputCanGoToADescriptorOfOurs) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);  // neither end closes on exec: the program must get only the one asked for
  // The closing "exit 0" is needed because the loop ends with a failed test when the descriptor is
  // absent, and that would otherwise become the exit status.
  const std::string script = "echo hello; readlink /proc/self/fd/0; for fd in " + std::to_string(fds[0]) + " " +
                             std::to_string(fds[1]) + "; do [ -e /proc/self/fd/$fd ] && echo open $fd; done; exit 0";
  auto started = base::spawn_program({"sh", "-c", script}, fds[1]);
  ::close(fds[1]);
  ASSERT_TRUE(started) << std::strerror(started.error);
  std::string out;
  char buffer[256];
  // Reading ends at 0, which comes only when every write end is closed. That is why the parent
  // closes its own copy first; otherwise this loop would wait for ever.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0) << std::strerror(errno);
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  EXPECT_EQ(out, "hello\n/dev/null\n");
  auto ended = base::wait_for_exit(started.pid, 10s);
  ASSERT_TRUE(ended && ended->has_value());
  EXPECT_EQ(WEXITSTATUS(**ended), 0);

  EXPECT_EQ(base::spawn_program({"true"}, -1).error, EBADF);
}

TEST(SpawnProgram, SaysWhyAProgramDidNotStartAndWhenOneStillRuns) {
  // The first row gives a path and the second a bare name that has to be searched for. Both report
  // ENOENT to the caller at once, not as an exit status later.
  EXPECT_EQ(base::spawn_program({"/nonexistent/program"}).error, ENOENT);
  EXPECT_EQ(base::spawn_program({"no-such-program-anywhere"}).error, ENOENT);
  EXPECT_EQ(base::spawn_program({}).error, EINVAL);

  auto sleeper = base::spawn_program({"sleep", "30"});
  ASSERT_TRUE(sleeper);
  // 50 ms is far less than the 30 seconds of sleep, so the wait times out. That counts as a
  // successful call with an empty optional, and the program stays there to be waited for again.
  auto waited = base::wait_for_exit(sleeper.pid, 50ms);
  ASSERT_TRUE(waited) << waited.message();
  EXPECT_FALSE(waited->has_value());
  ASSERT_EQ(::kill(sleeper.pid, SIGKILL), 0);
  auto killed = base::wait_for_exit(sleeper.pid, 10s);
  ASSERT_TRUE(killed && killed->has_value());
  EXPECT_TRUE(WIFSIGNALED(**killed));
  // Collected already: there is nothing left to wait for.
  EXPECT_FALSE(base::wait_for_exit(sleeper.pid, 10ms));
}

}  // namespace
