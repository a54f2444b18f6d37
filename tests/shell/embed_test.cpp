/*
 * Compares the asset table generated into the program with the fixture folder it was made from.
 * The test walks the folder for the expected paths, then looks up and decompresses each entry and
 * compares it with the file on disk.
 */
#include <shell/config.h>
#include <shell_test_assets.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(EmbeddedAssets, TableHoldsEveryFileCompressedUnderItsAbsolutePath) {
  const std::filesystem::path dir = SHELL_EMBED_FIXTURE_DIR;
  std::vector<std::string> expected;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) expected.push_back("/" + std::filesystem::relative(e.path(), dir).generic_string());
  }
  // Directory iteration has no fixed order. The table's paths are not sorted here, so the
  // comparison also requires the generated table to be in sorted order.
  std::sort(expected.begin(), expected.end());

  auto table = shell_test_assets_span();
  std::vector<std::string> paths;
  for (const auto& a : table) paths.emplace_back(a.path);
  EXPECT_EQ(paths, expected);

  shell::AssetTable assets(table);
  for (const auto& path : expected) {
    const auto* a = assets.find(path);
    ASSERT_NE(a, nullptr) << path;
    const std::string original = read(dir / path.substr(1));
    EXPECT_EQ(a->size, original.size()) << path;
    auto bytes = shell::decompress(*a);
    ASSERT_TRUE(bytes) << path;
    EXPECT_EQ(*bytes, original) << path;
  }
  EXPECT_EQ(assets.resolve("/nested%20dir/deeper/note.txt"), "/nested dir/deeper/note.txt");
  EXPECT_EQ(assets.resolve("/some/route"), "/index.html");
}

}  // namespace
