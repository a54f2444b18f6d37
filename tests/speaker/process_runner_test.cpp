/*
 * Checks how helper programs are found and launched on Linux, with real files and processes
 * instead of mocks. FakeBin puts a script in a temporary directory; one test looks it up through a
 * search path, another launches it and reads back the arguments it wrote to the marker file. The
 * last test covers the error texts when nothing can be started.
 */
#include <speaker/linux/process_runner.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>

namespace {

using namespace tavelin::speaker::linux_desktop;
namespace fs = std::filesystem;

// A directory with one executable script that records its arguments.
struct FakeBin {
  FakeBin() {
    dir = fs::temp_directory_path() / ("speaker-bin-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    marker = dir / "ran";
    // Each stream is a temporary, so the script is written and closed by the end of its statement,
    // before anything can run it.
    std::ofstream(dir / "fake-settings") << "#!/bin/sh\necho \"$@\" > " << marker.string() << "\n";
    fs::permissions(dir / "fake-settings", fs::perms::owner_all);
    std::ofstream(dir / "not-executable") << "#!/bin/sh\n";
  }
  ~FakeBin() { fs::remove_all(dir); }
  fs::path dir, marker;
};

TEST(ProcessRunner, FindsProgramsThroughPath) {
  FakeBin bin;
  const std::string path = "/nonexistent:" + bin.dir.string();
  EXPECT_EQ(find_program("fake-settings", path.c_str()), (bin.dir / "fake-settings").string());
  EXPECT_EQ(find_program("not-executable", path.c_str()), std::nullopt);
  EXPECT_EQ(find_program("no-such-program", path.c_str()), std::nullopt);
  EXPECT_EQ(find_program((bin.dir / "fake-settings").string()), (bin.dir / "fake-settings").string());
  EXPECT_EQ(find_program(""), std::nullopt);
}

TEST(ProcessRunner, StartsTheFirstInstalledCandidateWithItsArguments) {
  FakeBin bin;
  const std::string program = (bin.dir / "fake-settings").string();
  auto r = open_first_installed({{"no-such-settings-program"}, {program, "sound", "--tab=2"}}, "sound settings");
  ASSERT_TRUE(r.ok()) << r.message();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!fs::exists(bin.marker) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The shell creates the marker when it sets up the redirection, before echo writes to it, so its
  // existence does not yet mean the arguments are there.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::ifstream in(bin.marker);
  std::string args;
  std::getline(in, args);
  EXPECT_EQ(args, "sound --tab=2");
}

TEST(ProcessRunner, SaysWhenNothingIsInstalled) {
  auto r = open_first_installed({{"no-such-a"}, {"no-such-b", "x"}}, "sound settings");
  ASSERT_FALSE(r.ok());
  // Names the program of each candidate in order; the argument x is left out.
  EXPECT_EQ(r.message(), "No sound settings program is installed (looked for no-such-a, no-such-b)");
  auto spawn = spawn_detached({"/nonexistent/program"});
  ASSERT_FALSE(spawn.ok());
  EXPECT_EQ(spawn.message(), "Failed to launch /nonexistent/program: No such file or directory");
  EXPECT_FALSE(sound_settings_programs().empty());
}

}  // namespace
