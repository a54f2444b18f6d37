// The heap settings handed to the processes the program starts: added to what the environment
// holds, never over a setting given from outside, and in a form glibc itself reads.
#include <tavelin/startup/allocator.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using tavelin::child_allocator_tunables;

constexpr const char* kOurs =
    "glibc.malloc.mmap_threshold=262144:glibc.malloc.trim_threshold=1048576:glibc.malloc.arena_max=4";

TEST(AllocatorTunables, AddedToWhatTheEnvironmentHolds) {
  struct Case {
    const char* current;
    std::string expected;
  };
  const Case cases[] = {
      {nullptr, kOurs},
      {"", kOurs},
      {"glibc.malloc.check=3", std::string("glibc.malloc.check=3:") + kOurs},
      {"glibc.malloc.check=3:", std::string("glibc.malloc.check=3:") + kOurs},
      // A setting given from outside stays as given, wherever it stands.
      {"glibc.malloc.arena_max=1",
       "glibc.malloc.arena_max=1:glibc.malloc.mmap_threshold=262144:glibc.malloc.trim_threshold=1048576"},
      {"glibc.malloc.tcache_count=0:glibc.malloc.mmap_threshold=65536",
       "glibc.malloc.tcache_count=0:glibc.malloc.mmap_threshold=65536:glibc.malloc.trim_threshold=1048576:"
       "glibc.malloc.arena_max=4"},
      // A name that only begins like one of ours is another setting.
      {"glibc.malloc.arena_maximum=9", std::string("glibc.malloc.arena_maximum=9:") + kOurs},
      {kOurs, kOurs},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(child_allocator_tunables(c.current), c.expected) << (c.current ? c.current : "(unset)");
  }
}

// What glibc's loader makes of the text in a process started with it: each value as set.
TEST(AllocatorTunables, ReadByTheSystemLoader) {
  const std::filesystem::path loader = "/lib64/ld-linux-x86-64.so.2";
  if (!std::filesystem::exists(loader)) GTEST_SKIP() << "no x86-64 loader at " << loader;
  const std::string command = "env GLIBC_TUNABLES='" + child_allocator_tunables(nullptr) + "' " + loader.string() +
                              " --list-tunables";
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string listed;
  std::array<char, 512> line{};
  while (fgets(line.data(), line.size(), out)) listed += line.data();
  ASSERT_EQ(pclose(out), 0) << listed;
  EXPECT_NE(listed.find("glibc.malloc.mmap_threshold: 0x40000 "), std::string::npos) << listed;
  EXPECT_NE(listed.find("glibc.malloc.trim_threshold: 0x100000 "), std::string::npos) << listed;
  EXPECT_NE(listed.find("glibc.malloc.arena_max: 0x4 "), std::string::npos) << listed;
}

}  // namespace
