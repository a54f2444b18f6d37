// Download names: what a page suggests is reduced to one safe file name, and a taken name gets a
// numbered neighbour instead of being overwritten.
#include <shell/downloads.h>

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace {

TEST(CleanDownloadName, KeepsOnlyAPlainFileName) {
  struct Case {
    const char* suggested;
    const char* clean;
  } cases[] = {
      {"q3_review__budge.md", "q3_review__budge.md"},
      {"Q3 Review: Budget & Plan.md", "Q3 Review_ Budget & Plan.md"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\Windows\\evil.exe", "evil.exe"},
      {"..", "download"},
      {"", "download"},
      {"   ", "download"},
      {"notes.txt.", "notes.txt"},
      {"a\nb\tc\x01.txt", "a_b_c_.txt"},
      {"what?<is>|this*\".md", "what__is__this__.md"},
      {"r\xc3\xa9sum\xc3\xa9 \xe2\x9c\x93.pdf", "r\xc3\xa9sum\xc3\xa9 \xe2\x9c\x93.pdf"},
      {"bad\xff\xfe"
       "bytes.txt",
       "bad__bytes.txt"},
      {"\xc0\xafslash.txt", "__slash.txt"},  // an overlong "/" is not a slash and not kept either
  };
  for (const auto& c : cases) EXPECT_EQ(shell::clean_download_name(c.suggested), c.clean) << c.suggested;
}

TEST(CleanDownloadName, ShortensLongNamesKeepingTheExtensionAndWholeCharacters) {
  std::string long_name;
  for (int i = 0; i < 150; ++i) long_name += "\xc3\xa9";  // 300 bytes of "é"
  const std::string clean = shell::clean_download_name(long_name + ".pdf");
  EXPECT_LE(clean.size(), 200u);
  EXPECT_TRUE(clean.ends_with("\xc3\xa9.pdf")) << clean;
}

TEST(ReserveDownloadPath, NeverOverwritesAndNumbersTakenNames) {
  std::random_device rd;
  const auto dir = std::filesystem::temp_directory_path() / ("tavelin-downloads-" + std::to_string(rd())) / "Downloads";
  {
    auto first = shell::reserve_download_path(dir, "report.md");  // the folder is made
    ASSERT_TRUE(first) << first.message();
    EXPECT_EQ(*first, dir / "report.md");
    std::ofstream(*first) << "mine";
    auto second = shell::reserve_download_path(dir, "report.md");
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, dir / "report (1).md");
    EXPECT_EQ(*shell::reserve_download_path(dir, "report.md"), dir / "report (2).md");
    EXPECT_EQ(*shell::reserve_download_path(dir, "README"), dir / "README");
    EXPECT_EQ(*shell::reserve_download_path(dir, "README"), dir / "README (1)");
    std::ifstream in(dir / "report.md");
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "mine");
    // A link planted under the name is not followed.
    std::filesystem::create_symlink("/etc/hostname", dir / "link.txt");
    EXPECT_EQ(*shell::reserve_download_path(dir, "link.txt"), dir / "link (1).txt");
  }
  std::filesystem::remove_all(dir.parent_path());
}

}  // namespace
