// The program's own folders and databases: made for their owner alone, and an older install's
// tightened, without touching what links point at.
#include <base/private_files.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <testing/files.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using tavelin::testing::TempDir;

// Uses lstat, so a link would report its own mode and not its target's. The mask keeps the set-id
// and sticky bits, so one of those left on would show up as a difference.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// The stream is a temporary and closes at the end of its statement, so the text is written before
// a mode such as 0444 is set. chmod ignores the umask, so the file gets exactly the mode asked
// for.
void make_file(const fs::path& p, unsigned mode, std::string_view text = "x") {
  std::ofstream(p) << text;
  ASSERT_EQ(::chmod(p.c_str(), mode), 0);
}

// Runs with a permissive umask: what the program makes must not depend on the user's umask.
struct PrivateFiles : ::testing::Test {
  TempDir dir;
  // With a umask of 0 a file made with default permissions would be 0666 and a folder 0777, so a
  // 0600 or 0700 seen below must come from the code under test. The umask belongs to the whole
  // process, hence the restoring in TearDown.
  mode_t saved = ::umask(0);
  void TearDown() override { ::umask(saved); }
};

TEST_F(PrivateFiles, FoldersAreMadeOrTightenedToTheirOwner) {
  struct Case {
    const char* name;
    int before;  // -1: missing
    unsigned after;
  };
  // Only the rights of the group and others are removed, and owner rights are not added: 0755
  // becomes 0700, but 0500 stays 0500. The name also serves as a folder name, so rows must not
  // share one.
  const std::vector<Case> cases = {
      {"missing", -1, 0700},
      {"an older install's 0755", 0755, 0700},
      {"0777", 0777, 0700},
      {"already 0700", 0700, 0700},
      {"owner rights are the owner's business", 0500, 0500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case folder in the middle may be missing as well, so the first row also needs the
    // parents to be created.
    const fs::path folder = dir / "config" / c.name / "com.tavelin.desktop";
    if (c.before >= 0) {
      fs::create_directories(folder);
      ASSERT_EQ(::chmod(folder.c_str(), static_cast<mode_t>(c.before)), 0);
    }
    auto r = base::make_private_folder(folder);
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(mode_of(folder), c.after);
    ::chmod(folder.c_str(), 0700);
  }
  // The parents are the user's folders: made as usual, never changed.
  EXPECT_EQ(mode_of(dir / "config"), 0777u);

  // A plain file in the folder's place is an error, and its mode must be left alone.
  make_file(dir / "a-file", 0644);
  auto not_folder = base::make_private_folder(dir / "a-file");
  ASSERT_FALSE(not_folder);
  EXPECT_EQ(not_folder.message(), (dir / "a-file").string() + " is not a folder");
  EXPECT_EQ(mode_of(dir / "a-file"), 0644u);
}

// The tree mixes modes to show the rule: group and other bits are cleared and the owner's are
// kept, so 0775 gives 0700, 0666 gives 0600, and 0444 gives 0400 without gaining write permission.
TEST_F(PrivateFiles, ATreeKeepsNothingForTheGroupOrOthersAndLinksAreNotFollowed) {
  const fs::path root = dir / "webview";
  fs::create_directories(root / "data" / "localstorage");
  ASSERT_EQ(::chmod((root / "data").c_str(), 0755), 0);
  ASSERT_EQ(::chmod((root / "data" / "localstorage").c_str(), 0775), 0);
  make_file(root / "data" / "localstorage" / "tavelin_localhost_0.localstorage", 0644);
  make_file(root / "data" / "localstorage" / "tavelin_localhost_0.localstorage-wal", 0666);
  make_file(root / "data" / "helper", 0755);
  make_file(root / "data" / "read-only", 0444);
  // Someone else's file, reached by a link from inside.
  make_file(dir / "outside", 0644);
  // One link leads to a file and the other to a folder with a file inside. Following either would
  // change modes outside the tree, which the last three mode checks would reveal.
  fs::create_symlink(dir / "outside", root / "data" / "link");
  fs::create_directories(dir / "outside-folder");
  ASSERT_EQ(::chmod((dir / "outside-folder").c_str(), 0755), 0);
  make_file(dir / "outside-folder" / "f", 0644);
  fs::create_directory_symlink(dir / "outside-folder", root / "folder-link");

  auto r = base::tighten_tree(root);
  ASSERT_TRUE(r) << r.message();
  EXPECT_EQ(mode_of(root / "data"), 0700u);
  EXPECT_EQ(mode_of(root / "data" / "localstorage"), 0700u);
  EXPECT_EQ(mode_of(root / "data" / "localstorage" / "tavelin_localhost_0.localstorage"), 0600u);
  EXPECT_EQ(mode_of(root / "data" / "localstorage" / "tavelin_localhost_0.localstorage-wal"), 0600u);
  EXPECT_EQ(mode_of(root / "data" / "helper"), 0700u);
  EXPECT_EQ(mode_of(root / "data" / "read-only"), 0400u);
  EXPECT_EQ(mode_of(dir / "outside"), 0644u);
  EXPECT_EQ(mode_of(dir / "outside-folder"), 0755u);
  EXPECT_EQ(mode_of(dir / "outside-folder" / "f"), 0644u);

  // A root that does not exist is reported as a failure, not taken as an empty tree.
  EXPECT_FALSE(base::tighten_tree(dir / "missing"));
}

TEST_F(PrivateFiles, ADatabaseFileIsCreatedOrTightenedToItsOwnerWithItsContents) {
  const fs::path fresh = dir / "tavelin.db";
  auto made = base::make_private_file(fresh);
  ASSERT_TRUE(made) << made.message();
  // The new file is empty but already closed to others, so there is something private to open
  // before any data is stored.
  EXPECT_EQ(mode_of(fresh), 0600u);
  EXPECT_EQ(fs::file_size(fresh), 0u);

  const fs::path old = dir / "old.db";
  // An existing file must only change its mode. Recreating or truncating it would lose the
  // contents, which are compared below.
  make_file(old, 0644, "SQLite format 3");
  ASSERT_TRUE(base::make_private_file(old));
  EXPECT_EQ(mode_of(old), 0600u);
  EXPECT_EQ(tavelin::testing::read_all(old), "SQLite format 3");

  // A database the user keeps elsewhere and links here: the file itself is tightened.
  make_file(dir / "elsewhere.db", 0664);
  fs::create_symlink(dir / "elsewhere.db", dir / "linked.db");
  // Here the link is followed, unlike in tighten_tree, because the path names the database itself
  // and the data lives at the far end.
  ASSERT_TRUE(base::make_private_file(dir / "linked.db"));
  EXPECT_EQ(mode_of(dir / "elsewhere.db"), 0600u);

  // A folder cannot stand in for the file. The error must name the path, while the rest of the
  // wording is left open.
  fs::create_directory(dir / "a-folder.db");
  auto folder = base::make_private_file(dir / "a-folder.db");
  ASSERT_FALSE(folder);
  EXPECT_NE(folder.message().find("a-folder.db"), std::string::npos) << folder.message();
}

}  // namespace
