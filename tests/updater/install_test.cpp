// Installing in place: the staged file replaces the program in one rename, keeps its
// permissions, and leaves nothing behind when it is not committed; a program the user cannot
// replace is refused up front.
#include <base/atomic_file.h>
#include <updater/install.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <testing/files.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

using tavelin::testing::entries;
using tavelin::testing::read_all;
using tavelin::testing::TempDir;

void write(const fs::path& p, std::string_view text, fs::perms perms) {
  std::ofstream(p, std::ios::binary) << text;
  fs::permissions(p, perms);
}

TEST(InstallInPlace, TheProgramIsReplacedInOneStepWithItsPermissions) {
  TempDir dir;
  const fs::path program = dir.path() / "tavelin";
  write(program, "old program", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  const int reader = ::open(program.c_str(), O_RDONLY);  // a running copy keeps its file open
  ASSERT_GE(reader, 0);
  struct stat before {};
  ASSERT_EQ(::stat(program.c_str(), &before), 0);

  auto staged = base::StagedWrite::begin(program);
  ASSERT_TRUE(staged) << staged.message();
  ASSERT_TRUE(staged->write("new "));
  ASSERT_TRUE(staged->write("program"));
  // Until the commit the program is untouched; the new one is a hidden file beside it.
  EXPECT_EQ(read_all(program), "old program");
  EXPECT_EQ(staged->temporary().parent_path(), dir.path());
  EXPECT_EQ(entries(dir.path()).size(), 2u);
  ASSERT_TRUE(staged->commit());

  EXPECT_EQ(read_all(program), "new program");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"tavelin"});
  struct stat after {};
  ASSERT_EQ(::stat(program.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file renamed over the old one, not a rewrite
  char buf[32] = {};
  EXPECT_EQ(::pread(reader, buf, sizeof buf, 0), 11);
  EXPECT_STREQ(buf, "old program");  // the running copy's file is still whole
  ::close(reader);
  EXPECT_FALSE(staged->commit());  // spent
}

TEST(InstallInPlace, AStagedFileNotCommittedLeavesNothingBehind) {
  TempDir dir;
  const fs::path program = dir.path() / "tavelin";
  write(program, "old program", fs::perms::owner_all);
  {
    auto staged = base::StagedWrite::begin(program);
    ASSERT_TRUE(staged);
    ASSERT_TRUE(staged->write("half a downl"));
  }  // dropped: a failed download or verification
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"tavelin"});
  auto aborted = base::StagedWrite::begin(program);
  ASSERT_TRUE(aborted);
  aborted->abort();
  EXPECT_FALSE(aborted->write("more"));
  EXPECT_FALSE(aborted->commit());
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"tavelin"});
  EXPECT_EQ(read_all(program), "old program");
}

TEST(InstallInPlace, OnlyAProgramTheUserMayReplaceIsAccepted) {
  TempDir dir;
  const fs::path program = dir.path() / "tavelin";
  write(program, "p", fs::perms::owner_all);
  const fs::path link = dir.path() / "tavelin-link";
  fs::create_symlink(program, link);

  auto direct = updater::replaceable_target(program);
  ASSERT_TRUE(direct) << direct.message();
  EXPECT_EQ(*direct, program);
  auto through_link = updater::replaceable_target(link);
  ASSERT_TRUE(through_link) << through_link.message();
  EXPECT_EQ(*through_link, program);  // the file is replaced, the link stays

  auto folder = updater::replaceable_target(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.message(), dir.path().string() +
                                  " cannot be replaced by this user (not a regular file); install the new version the "
                                  "way this copy was installed");
  EXPECT_FALSE(updater::replaceable_target(dir.path() / "missing"));

  // Permissions do not bind the superuser; the check is the system's own.
  if (::geteuid() != 0) {
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_exec);
    auto read_only = updater::replaceable_target(program);
    ASSERT_FALSE(read_only);
    EXPECT_NE(read_only.message().find("(Permission denied)"), std::string::npos) << read_only.message();
    fs::permissions(program, fs::perms::owner_all);
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    auto locked_folder = updater::replaceable_target(program);
    ASSERT_FALSE(locked_folder);
    EXPECT_NE(locked_folder.message().find("its folder"), std::string::npos) << locked_folder.message();
  }
}

TEST(InstallInPlace, TheRunningProgramIsThisTestExecutable) {
  auto self = updater::running_program();
  ASSERT_TRUE(self) << self.message();
  EXPECT_EQ(self->filename(), "updater_tests");
}

}  // namespace
