#include <tavelin/files/file_commands.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include <testing/files.h>

namespace tavelin {
namespace {

namespace fs = std::filesystem;

void write_text(const fs::path& p, const std::string& content) {
  std::ofstream out(p, std::ios::binary);
  out << content;
}

using testing::entries;
using testing::read_all;

std::string unsupported(const std::string& ext) {
  return "Unsupported file type '" + ext + "'. Only plain-text, code, and markdown files are supported.";
}

struct NameCase {
  const char* file_name;
  const char* error_extension;  // nullptr: read
};

class ReadByName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ReadByName, FollowsTheExtensionRules) {
  testing::TempDir dir;
  const auto path = dir / GetParam().file_name;
  write_text(path, "content");
  auto r = read_file_text(path.string());
  if (GetParam().error_extension == nullptr) {
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(*r, "content");
  } else {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), unsupported(GetParam().error_extension));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadByName,
                         ::testing::Values(NameCase{"notes.TXT", nullptr}, NameCase{"notes.txt.bak", "bak"},
                                           NameCase{"Makefile", nullptr}, NameCase{"README", nullptr},
                                           NameCase{".env", nullptr}, NameCase{"LICENSE.md", nullptr},
                                           NameCase{"Procfile", "unknown"}, NameCase{".gitignore", "unknown"},
                                           NameCase{"x.gitignore", nullptr}, NameCase{"main.Rs", nullptr},
                                           NameCase{"Dockerfile", nullptr}, NameCase{"photo.PNG", "png"},
                                           NameCase{"trailing.", ""},
                                           NameCase{"r\xC3\xA9sum\xC3\xA9.\xC3\x89XT", "\xC3\xA9xt"},
                                           NameCase{"bad\xFF", "unknown"}, NameCase{"bad.\xFF", "unknown"}),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return std::to_string(info.index); });

TEST(ReadFileText, SizeLimitIsInclusive) {
  testing::TempDir dir;
  const auto at_limit = dir / "at.txt";
  const auto over = dir / "over.txt";
  // Sparse files: zeros read back as NUL characters.
  write_text(at_limit, "");
  fs::resize_file(at_limit, kMaxReadableFileBytes);
  write_text(over, "");
  fs::resize_file(over, kMaxReadableFileBytes + 1);

  auto ok = read_file_text(at_limit.string());
  ASSERT_TRUE(ok.ok()) << ok.message();
  EXPECT_EQ(ok->size(), kMaxReadableFileBytes);
  auto refused = read_file_text(over.string());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "File is too large (15728641 bytes). Max supported is 15728640 bytes.");

  // The limit applies before the type is looked at, PDFs included.
  const auto big_pdf = dir / "big.pdf";
  write_text(big_pdf, "");
  fs::resize_file(big_pdf, kMaxReadableFileBytes + 1);
  auto pdf = read_file_text(big_pdf.string());
  ASSERT_FALSE(pdf.ok());
  EXPECT_EQ(pdf.message(), "File is too large (15728641 bytes). Max supported is 15728640 bytes.");
}

TEST(ReadFileText, ContentsAndFailures) {
  testing::TempDir dir;
  write_text(dir / "bad.txt", "ok \xFF\xFE then \xE2\x82 end");
  auto bad = read_file_text((dir / "bad.txt").string());
  ASSERT_TRUE(bad.ok());
  EXPECT_EQ(*bad, "ok \xEF\xBF\xBD\xEF\xBF\xBD then \xEF\xBF\xBD end");

  write_text(dir / "bom.md", "\xEF\xBB\xBF# Title");
  EXPECT_EQ(*read_file_text((dir / "bom.md").string()), "\xEF\xBB\xBF# Title");
  write_text(dir / "empty.txt", "");
  EXPECT_EQ(*read_file_text((dir / "empty.txt").string()), "");

  const auto missing = (dir / "missing.txt").string();
  EXPECT_EQ(read_file_text(missing).message(), "File does not exist: " + missing);
  fs::create_directory(dir / "folder.txt");
  const auto folder = (dir / "folder.txt").string();
  EXPECT_EQ(read_file_text(folder).message(), "Not a file: " + folder);
}

fs::path make_pdf(const fs::path& path, const std::vector<std::string>& pages) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 400, 200);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 18);
  for (const auto& text : pages) {
    cairo_move_to(cr, 20, 60);
    cairo_show_text(cr, text.c_str());
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return path;
}

TEST(ReadFileText, PdfTextLayer) {
  testing::TempDir dir;
  const auto pdf = make_pdf(dir / "Resume.PDF", {"Hello Tavelin", "Second page"});
  auto text = read_file_text(pdf.string());
  ASSERT_TRUE(text.ok()) << text.message();
  EXPECT_NE(text->find("Hello Tavelin"), std::string::npos) << *text;
  EXPECT_NE(text->find("Second page"), std::string::npos) << *text;
  EXPECT_LT(text->find("Hello Tavelin"), text->find("Second page"));

  write_text(dir / "fake.pdf", "this is not a PDF");
  auto broken = read_file_text((dir / "fake.pdf").string());
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.message().rfind("Failed to extract PDF text: ", 0), 0u) << broken.message();
}

// A page of lines drawn at (x, y) points, in the order given.
struct Placed {
  double x, y;
  std::string text;
};

fs::path make_pdf_page(const fs::path& path, const std::vector<Placed>& texts) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 600, 400);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 11);
  for (const auto& t : texts) {
    cairo_move_to(cr, t.x, t.y);
    cairo_show_text(cr, t.text.c_str());
  }
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return path;
}

// The reader keeps the page's layout (so nested bullets keep their indentation) and puts the two
// columns of a two-column page one after the other. Reading the content in drawing order instead
// would lose the indentation and, for a page drawn row by row, still mix the columns.
TEST(ReadFileText, TwoColumnPdfComesColumnByColumnAndKeepsIndentation) {
  testing::TempDir dir;
  const std::vector<std::string> left = {"EXPERIENCE", "Senior Engineer, Acme", "Jan 2020 - Present",
                                         "Led the billing rewrite and the", "migration to event sourcing."};
  const std::vector<std::string> right = {"SKILLS", "Python, Go, SQL", "EDUCATION", "B.Sc. Computer Science",
                                          "State University"};
  std::vector<Placed> row_by_row;
  for (std::size_t i = 0; i < left.size(); ++i) {
    row_by_row.push_back({30, 40.0 + 18 * i, left[i]});
    row_by_row.push_back({330, 40.0 + 18 * i, right[i]});
  }
  row_by_row.push_back({50, 40.0 + 18 * 5, "\u2022 Python"});
  row_by_row.push_back({70, 40.0 + 18 * 6, "\u25e6 Flask"});
  auto text = read_file_text(make_pdf_page(dir / "two.pdf", row_by_row).string());
  ASSERT_TRUE(text.ok()) << text.message();
  EXPECT_EQ(*text,
            "EXPERIENCE\nSenior Engineer, Acme\nJan 2020 - Present\nLed the billing rewrite and the\nmigration to "
            "event sourcing.\n"
            "   \u2022 Python\n       \u25e6 Flask\n\n"
            "SKILLS\nPython, Go, SQL\nEDUCATION\nB.Sc. Computer Science\nState University\n\f")
      << *text;
}

TEST(ReadFileText, PagesThatAreNotTwoColumnsStayAsLaidOut) {
  struct Case {
    std::string name, page;
  };
  const std::vector<Case> cases = {
      {"one column", "Title\nSome text\n  \u2022 item\n  \u2022 item two\n\f"},
      {"dates on the right of a few lines",
       "Senior Engineer, Acme               2019 - 2020\n\u2022 Built the billing pipeline and the reports\n"
       "\u2022 Ran the design review every week for a year\nAnalyst, Initech                    2016 - 2019\n\f"},
      {"too few lines", "A        B\nC        D\n\f"},
      {"empty", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(tavelin::split_page_columns(c.page), c.page) << c.name;
  EXPECT_EQ(tavelin::split_page_columns("a      b\nc      d\n       e\nf      g\n\f"), "a\nc\n\nf\n\nb\nd\ne\ng\n\f");
}

TEST(WriteFileBytes, WritesReplacesAndReportsFolders) {
  testing::TempDir dir;
  const std::vector<std::uint8_t> bytes = {'n', 'e', 'w', 0, 0xFF};

  const auto missing = dir / "no-such-folder";
  auto r = write_file_bytes((missing / "a.txt").string(), bytes);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "Folder does not exist: " + missing.string());

  const auto empty = dir / "empty.bin";
  ASSERT_TRUE(write_file_bytes(empty.string(), {}).ok());
  EXPECT_TRUE(fs::exists(empty));
  EXPECT_EQ(fs::file_size(empty), 0u);

  const auto target = dir / "doc.txt";
  write_text(target, "old contents that are longer");
  ::chmod(target.c_str(), 0640);
  ASSERT_TRUE(write_file_bytes(target.string(), bytes).ok());
  EXPECT_EQ(read_all(target), std::string("new\0\xFF", 5));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replacement keeps the file's permissions";

  // Writing through a link replaces the file it points at and keeps the link.
  const auto link = dir / "link.txt";
  fs::create_symlink(target, link);
  ASSERT_TRUE(write_file_bytes(link.string(), std::vector<std::uint8_t>{'v', '2'}).ok());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_all(target), "v2");
  // Also when the file it points at does not exist yet.
  const auto dangling = dir / "dangling.txt";
  fs::create_symlink("a-folder/new.txt", dangling);
  fs::create_directory(dir / "a-folder");
  ASSERT_TRUE(write_file_bytes(dangling.string(), std::vector<std::uint8_t>{'v', '3'}).ok());
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(read_all(dir / "a-folder" / "new.txt"), "v3");

  auto onto_folder = write_file_bytes((dir / "a-folder").string(), bytes);
  ASSERT_FALSE(onto_folder.ok());
  EXPECT_EQ(onto_folder.message().rfind("Failed to write file: ", 0), 0u) << onto_folder.message();
  EXPECT_TRUE(fs::is_directory(dir / "a-folder"));

  EXPECT_EQ(entries(dir.path()),
            (std::vector<std::string>{"a-folder", "dangling.txt", "doc.txt", "empty.bin", "link.txt"}))
      << "no temporary file may be left behind";
}

TEST(WriteFileBytes, FailedWriteLeavesTheOldFileIntact) {
  testing::TempDir dir;
  const auto target = dir / "keep.txt";
  write_text(target, "precious");

  // Make the write fail part-way: the process may not write files beyond 1 KiB.
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto r = write_file_bytes(target.string(), std::vector<std::uint8_t>(64 * 1024, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "Failed to write file: File too large");
  EXPECT_EQ(read_all(target), "precious");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"keep.txt"});
}

}  // namespace
}  // namespace tavelin
