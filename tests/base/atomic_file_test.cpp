/*
 * Runs base::write_file_atomically on real files in temporary folders and checks both the result
 * and the steps taken to get there. An fsync defined here records each flush in a shared list
 * before passing it on, which lets one test prove the order: temporary file, rename, folder. That
 * test must empty the list before its write, since flushes made earlier in the process are in it
 * too. The other tests write through links, chains and loops, and check permissions, error texts
 * and that no temporary file is left behind.
 */
#include <base/atomic_file.h>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <testing/files.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// What was flushed to disk, in order, as the paths of the flushed descriptors. This executable's
// fsync stands in for the C library's (and calls it), so the test sees the routine's own calls.
namespace {
struct Flush {
  std::string path;
  bool directory;
  // Recorded at the moment of the flush because it cannot be worked out later: once the write
  // returns, the temporary file is gone whichever order was used.
  bool temporary_left;  // for a folder: a temporary file still in it when it was flushed
};
// Guards the list below. It is not recursive, so a test must not hold it while calling code that
// flushes.
std::mutex flushes_mu;
std::vector<Flush> flushes;

// Looks at direct children only, not at subfolders. A folder that cannot be opened gives an empty
// walk and so false, not an exception.
bool holds_temporary(const fs::path& dir) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.path().extension() == ".tmp") return true;
  }
  return false;
}
}  // namespace

extern "C" int fsync(int fd) {
  using Real = int (*)(int);
  // RTLD_NEXT finds the next definition after this one, the C library's. Calling fsync by name
  // here would call this function again without end.
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fsync"));
  std::error_code ec;
  // A descriptor carries no name, so the path is read from its /proc link. It must be read now:
  // after the rename the same link would show the final name, and the .tmp check would fail.
  const fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  struct stat st {};
  const bool dir = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  {
    std::lock_guard lock(flushes_mu);
    // The folder is scanned before the real flush, and for a plain file the scan is skipped and
    // the flag stays false.
    flushes.push_back({path.string(), dir, dir && holds_temporary(path)});
  }
  return real(fd);
}

namespace {

using tavelin::testing::entries;
using tavelin::testing::read_all;
using tavelin::testing::TempDir;

TEST(AtomicFile, FlushesTheFileThenRenamesThenFlushesTheFolder) {
  TempDir dir;
  const auto target = dir / "a.txt";
  std::ofstream(target) << "old";
  {
    // The inner scope releases the lock before the write below, whose flushes take the same mutex
    // and would otherwise deadlock.
    std::lock_guard lock(flushes_mu);
    flushes.clear();
  }
  ASSERT_TRUE(base::write_file_atomically(target, std::string_view("new")));
  EXPECT_EQ(read_all(target), "new");

  std::lock_guard lock(flushes_mu);
  ASSERT_EQ(flushes.size(), 2u);
  EXPECT_FALSE(flushes[0].directory);
  EXPECT_EQ(fs::path(flushes[0].path).extension(), ".tmp") << "the new contents are on disk before the rename";
  EXPECT_TRUE(flushes[1].directory);
  // The recorded path comes from /proc with its links resolved, so the expected one is made
  // canonical as well.
  EXPECT_EQ(fs::path(flushes[1].path), fs::canonical(dir.path())) << "the folder holding the new name is flushed";
  EXPECT_FALSE(flushes[1].temporary_left) << "the folder is flushed after the rename";
}

struct LinkCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  const char* link_to;   // what the link holds: relative to the folder, or "ABS:" and a path under it
  const char* lands_in;  // the file that gets the contents
  bool target_exists;
};

class WritesThroughLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(WritesThroughLinks, TheLinkStaysAndItsTargetGetsTheContents) {
  const auto& c = GetParam();
  TempDir dir;
  fs::create_directory(dir / "sub");
  const fs::path lands = dir.path() / c.lands_in;
  if (c.target_exists) std::ofstream(lands) << "before";
  const fs::path link = dir / "link.txt";
  const std::string to = c.link_to;
  // The temporary folder's path is known only at run time, so an absolute target is marked
  // instead: "ABS:sub/abs.txt" loses its four-character mark and is joined to the folder. Other
  // values go into the link unchanged and resolve from the folder that holds it.
  fs::create_symlink(to.rfind("ABS:", 0) == 0 ? dir.path() / to.substr(4) : fs::path(to), link);

  ASSERT_TRUE(base::write_file_atomically(link, std::string_view("through the link")));
  EXPECT_TRUE(fs::is_symlink(link)) << "the link must not be replaced by a file";
  EXPECT_EQ(read_all(lands), "through the link");
  EXPECT_EQ(read_all(link), "through the link");
  // Both folders are checked, since a temporary file could have been left beside the link or
  // beside its target.
  EXPECT_FALSE(holds_temporary(dir.path()));
  EXPECT_FALSE(holds_temporary(dir / "sub"));
}

INSTANTIATE_TEST_SUITE_P(Cases, WritesThroughLinks,
                         ::testing::Values(LinkCase{"to_an_existing_file", "sub/t.txt", "sub/t.txt", true},
                                           LinkCase{"dangling_relative", "sub/new.txt", "sub/new.txt", false},
                                           LinkCase{"dangling_absolute", "ABS:sub/abs.txt", "sub/abs.txt", false}),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST(AtomicFile, ChainsAndLoopsOfLinks) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  // Two hops, a.lnk to b.lnk to sub/end.txt, with the last file not there yet. Stopping after one
  // hop would replace b.lnk with a plain file, which the is_symlink check below would catch.
  fs::create_symlink("b.lnk", dir / "a.lnk");
  fs::create_symlink("sub/end.txt", dir / "b.lnk");
  ASSERT_TRUE(base::write_file_atomically(dir / "a.lnk", std::string_view("x")));
  EXPECT_EQ(read_all(dir / "sub" / "end.txt"), "x");
  EXPECT_TRUE(fs::is_symlink(dir / "a.lnk") && fs::is_symlink(dir / "b.lnk"));

  // Each link names the other, so resolving them has no end. The write must report that as an
  // error and not keep following.
  fs::create_symlink("loop2", dir / "loop1");
  fs::create_symlink("loop1", dir / "loop2");
  auto r = base::write_file_atomically(dir / "loop1", std::string_view("x"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "Too many levels of symbolic links");
}

TEST(AtomicFile, KeepsPermissionsAndFailsCleanly) {
  TempDir dir;
  // Mode 0640 is not what a new file gets under the common umask of 022, which is 0644, so the
  // check shows that the mode was carried over to the replacement.
  const auto target = dir / "mode.txt";
  std::ofstream(target) << "old";
  ::chmod(target.c_str(), 0640);
  ASSERT_TRUE(base::write_file_atomically(target, std::string_view("new")));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A link to a file in a folder that does not exist.
  fs::create_symlink("missing/x.txt", dir / "nowhere.lnk");
  auto r = base::write_file_atomically(dir / "nowhere.lnk", std::string_view("x"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "No such file or directory");

  fs::create_directory(dir / "folder");
  auto onto = base::write_file_atomically(dir / "folder", std::string_view("x"));
  ASSERT_FALSE(onto.ok());
  EXPECT_EQ(onto.message(), "Is a directory");
  // The exact listing proves two things after the failed writes: no temporary file remains, and
  // the absent "missing" folder was not created to make the write succeed.
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"folder", "mode.txt", "nowhere.lnk"}));
}

}  // namespace
