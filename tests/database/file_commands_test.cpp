/*
 * Tests reading files as text, reading PDFs in their reading order, and writing files. Small
 * helpers build the input on the spot: cairo draws ordinary pages, pdf_file assembles hostile
 * documents from raw objects, and grid_words turns a text drawing into word boxes so that the
 * layout rules can be tried without a PDF. Most reads call the function directly; the slow PDF
 * test goes through the app instead, because it is about what other calls experience meanwhile.
 * Several tests change or inspect the whole process, such as its file size limit or its children,
 * and depend on that state being put back.
 */
#include <tavelin/files/file_commands.h>
#include <tavelin/files/pdf_layout.h>
#include <tavelin/files/pdf_reader.h>

#include <plugins/keychain.h>
#include <shell/app.h>
#include <shell/fake_backend.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>

#include <testing/files.h>

namespace tavelin {
namespace {

namespace fs = std::filesystem;
using base::Json;

void write_text(const fs::path& p, const std::string& content) {
  std::ofstream out(p, std::ios::binary);
  out << content;
}

using testing::entries;
using testing::read_all;

// The message for a refused type. The extension is quoted as the reader reports it: lower-cased,
// empty for a name that ends in a dot, or the word unknown.
std::string unsupported(const std::string& ext) {
  return "Unsupported file type '" + ext + "'. Only plain-text, code, and markdown files are supported.";
}

struct NameCase {
  const char* file_name;
  // An empty string is not the same as nullptr here: "trailing." is refused with an empty
  // extension in the message.
  const char* error_extension;  // nullptr: read
};

class ReadByName : public ::testing::TestWithParam<NameCase> {};

// The content is plain text in every case, so the name alone decides between reading and refusing.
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
  // The limit is 15 * 1024 * 1024 = 15728640 bytes. Resizing gives the file that length without
  // writing the data, and a file of exactly that length must still be read.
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
  // The content is no PDF at all, so a reader that looked at the type first would complain about
  // extraction and not about the size.
  write_text(big_pdf, "");
  fs::resize_file(big_pdf, kMaxReadableFileBytes + 1);
  auto pdf = read_file_text(big_pdf.string());
  ASSERT_FALSE(pdf.ok());
  EXPECT_EQ(pdf.message(), "File is too large (15728641 bytes). Max supported is 15728640 bytes.");
}

TEST(ReadFileText, ContentsAndFailures) {
  testing::TempDir dir;
  // \xFF and \xFE can never occur in UTF-8 and each becomes one replacement character. \xE2\x82 is
  // the start of a three-byte character cut short, and the two bytes together become one.
  write_text(dir / "bad.txt", "ok \xFF\xFE then \xE2\x82 end");
  auto bad = read_file_text((dir / "bad.txt").string());
  ASSERT_TRUE(bad.ok());
  EXPECT_EQ(*bad, "ok \xEF\xBF\xBD\xEF\xBF\xBD then \xEF\xBF\xBD end");

  // A byte order mark is passed on as part of the text, not stripped.
  write_text(dir / "bom.md", "\xEF\xBB\xBF# Title");
  EXPECT_EQ(*read_file_text((dir / "bom.md").string()), "\xEF\xBB\xBF# Title");
  write_text(dir / "empty.txt", "");
  EXPECT_EQ(*read_file_text((dir / "empty.txt").string()), "");

  const auto missing = (dir / "missing.txt").string();
  EXPECT_EQ(read_file_text(missing).message(), "File does not exist: " + missing);
  // The folder carries a readable extension, so it is refused for being a folder and not for its
  // name.
  fs::create_directory(dir / "folder.txt");
  const auto folder = (dir / "folder.txt").string();
  EXPECT_EQ(read_file_text(folder).message(), "Not a file: " + folder);
}

// Writes one page of 400 by 200 points for each string, with the text at the same place on each
// page. Finishing the surface completes the file, so the path can be read as soon as this returns.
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
  // The upper-case extension must still lead to the PDF reader.
  const auto pdf = make_pdf(dir / "Resume.PDF", {"Hello Tavelin", "Second page"});
  auto text = read_file_text(pdf.string());
  ASSERT_TRUE(text.ok()) << text.message();
  EXPECT_NE(text->find("Hello Tavelin"), std::string::npos) << *text;
  EXPECT_NE(text->find("Second page"), std::string::npos) << *text;
  // Pages must come in document order.
  EXPECT_LT(text->find("Hello Tavelin"), text->find("Second page"));

  write_text(dir / "fake.pdf", "this is not a PDF");
  auto broken = read_file_text((dir / "fake.pdf").string());
  ASSERT_FALSE(broken.ok());
  // Only the fixed beginning is compared; the rest is the PDF reader's own reason.
  EXPECT_EQ(broken.message().rfind("Failed to extract PDF text: ", 0), 0u) << broken.message();
}

// A page of lines drawn at (x, y) points, in the order given.
struct Placed {
  double x, y;
  std::string text;
};

// Draws the texts on a single page of 600 by 400 points. Positions count from the top left corner
// and y is the baseline. The order of the vector becomes the drawing order in the file, which lets
// a test draw a page row by row across its columns.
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
  // Two more lines on the left only, indented by 20 and 40 points from the column's edge. They
  // must come out with their indentation and before the right column, although they are drawn
  // after it.
  row_by_row.push_back({50, 40.0 + 18 * 5, "\u2022 Python"});
  row_by_row.push_back({70, 40.0 + 18 * 6, "\u25e6 Flask"});
  auto text = read_file_text(make_pdf_page(dir / "two.pdf", row_by_row).string());
  ASSERT_TRUE(text.ok()) << text.message();
  // The indents of 20 and 40 points come back as 3 and 7 spaces. An empty line separates the two
  // columns, and a form feed ends the page.
  EXPECT_EQ(*text,
            "EXPERIENCE\nSenior Engineer, Acme\nJan 2020 - Present\nLed the billing rewrite and the\nmigration to "
            "event sourcing.\n"
            "   \u2022 Python\n       \u25e6 Flask\n\n"
            "SKILLS\nPython, Go, SQL\nEDUCATION\nB.Sc. Computer Science\nState University\n\f")
      << *text;
}

// Word boxes of a page set in a fixed-width font: 6 points a character, lines 12 points apart,
// words 9 points high; each run of non-blanks is a word. Words that start at or right of column
// `shift_from` are moved `shift` points down (a column whose baselines differ from the other's).
struct GridWord {
  PageBox box;
  std::string text;
};

// Each line of the drawing becomes a row. For "Alpha one" in row 0, the first word covers columns
// 0 to 5 and gets the box from (0, 0) to (30, 9); the second starts at column 6 and runs from x 36
// to 54. A bullet is three bytes long but takes one column, so text after it stays aligned.
std::vector<GridWord> grid_words(std::string_view page, std::size_t shift_from = 0, double shift = 0) {
  std::vector<GridWord> words;
  std::size_t row = 0;
  // A page that ends in a line feed gives one more, empty row, which adds no words; an empty page
  // gives just that row.
  for (std::size_t at = 0; at <= page.size(); ++row) {
    const std::size_t nl = std::min(page.find('\n', at), page.size());
    const std::string_view line = page.substr(at, nl - at);
    std::size_t column = 0;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == ' ') {
        ++i, ++column;
        continue;
      }
      const std::size_t from = column;
      std::string text;
      for (; i < line.size() && line[i] != ' '; ++i) {
        text.push_back(line[i]);
        // One column per character: continuation bytes of UTF-8 take none.
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
      }
      // A shift_from of 0 means no shift at all, so column 0 cannot be chosen as the start. With
      // 26 and 6, a word at column 26 of row 0 gets a top of 6, half a line below its neighbours
      // on the left.
      const double down = from >= shift_from && shift_from > 0 ? shift : 0;
      const double top = 12.0 * static_cast<double>(row) + down;
      words.push_back({{6.0 * static_cast<double>(from), top, 6.0 * static_cast<double>(column), top + 9}, text});
    }
    at = nl + 1;
  }
  return words;
}

// The parts reading_order_parts gives for a page, each as the words whose middles lie in it, in
// the page's order; empty when the page reads as laid out.
std::vector<std::string> parts_of(std::string_view page, std::size_t shift_from = 0, double shift = 0) {
  const auto words = grid_words(page, shift_from, shift);
  std::vector<PageBox> boxes;
  for (const auto& w : words) boxes.push_back(w.box);
  std::vector<std::string> out;
  // The page is larger than any drawing used here, so no word lies outside it.
  for (const auto& part : reading_order_parts(boxes, {-10, -10, 1000, 1000})) {
    std::string text;
    for (const auto& w : words) {
      const double x = (w.box.left + w.box.right) / 2, y = (w.box.top + w.box.bottom) / 2;
      // Edges count as inside. A word whose middle no part holds would be missing from the result,
      // and one held by two parts would appear twice, so comparing the strings also shows that the
      // parts neither lose nor repeat words.
      if (x < part.left || x > part.right || y < part.top || y > part.bottom) continue;
      if (!text.empty()) text.push_back(' ');
      text += w.text;
    }
    out.push_back(text);
  }
  return out;
}

// Each case is a drawn page and the parts expected from it. Splitting is right only when the page
// reads as columns; tables, labels with values, bullets and margins of dates also have a blank
// strip down the page, but there a row belongs together, and splitting would tear it apart. For
// those the expected list is empty.
TEST(PdfLayout, ColumnsComeOneAfterTheOtherAndEverythingElseAsLaidOut) {
  struct Case {
    std::string name, page;
    std::vector<std::string> parts;  // empty: as laid out
    std::size_t shift_from = 0;
    double shift = 0;
  };
  // In the case with the right column alone on one line, the longest left entry, "Charlie three",
  // ends at column 13 and the right column starts at 16, so three blank characters, 18 points, are
  // enough of a gutter. In the case with the page number, the 1 stands at column 22, between left
  // lines that end by column 20 and a right column that starts at 24, and it goes to the right
  // part. Headings across both columns become parts of their own, between the columns above and
  // those below.
  const std::vector<Case> cases = {
      {"one column", "Title\nSome text\n  \u2022 item\n  \u2022 item two\n", {}},
      {"one column of prose",
       "The committee met on Tuesday to review the harbour\nplan. Members agreed that the northern quay needs\n"
       "new pilings before the winter storms arrive, and\nasked the engineer for a costed proposal by the\n"
       "end of the month. Funding will come from the port\nreserve, the treasurer said.\n",
       {}},
      {"dates on the right of a few lines",
       "Senior Engineer, Acme               2019 - 2020\n\u2022 Built the billing pipeline and the reports\n"
       "\u2022 Ran the design review every week for a year\nAnalyst, Initech                    2016 - 2019\n",
       {}},
      {"too few lines", "Alpha one      Bravo two\nCharlie three  Delta four\n", {}},
      {"empty", "", {}},
      {"two columns, one line with the right one alone",
       "Alpha one       Bravo two\nCharlie three   Delta four\n                Echo five\nFoxtrot six     Golf seven\n",
       {"Alpha one Charlie three Foxtrot six", "Bravo two Delta four Echo five Golf seven"}},
      {"a gutter of two characters is no gutter",
       "Alpha one     Bravo two\nCharlie three Delta four\nEcho five     Foxtrot six\nGolf seven    Hotel eight\n",
       {}},
      {"a header across both columns and a heading between two stretches of them",
       "Minutes of the harbour committee, page 1\n"
       "The committee met      Funding for the\non Tuesday to          works will come\n"
       "review the plan.       from the reserve.\nMembers agreed.        The treasurer.\n"
       "       Matters raised by the residents\n"
       "Parking near the       The harbour master\nslipway was raised     reported two\n"
       "and a trial of         groundings in the\nbays will start.       outer channel.\n",
       {"Minutes of the harbour committee, page 1", "The committee met on Tuesday to review the plan. Members agreed.",
        "Funding for the works will come from the reserve. The treasurer.", "Matters raised by the residents",
        "Parking near the slipway was raised and a trial of bays will start.",
        "The harbour master reported two groundings in the outer channel."}},
      {"a page number beside the header reaching into the gutter",
       "Harbour minutes       1\n"
       "The committee met on    Funding for the works\n"
       "Tuesday to review       will come from the\n"
       "the harbour plan and    port reserve, and the\n"
       "members agreed that     treasurer warned that\n"
       "the quay needs new      the reserve would\n"
       "pilings before the      fall below its floor\n"
       "winter storms come      unless the ferry\n"
       "and asked for a         fees rise next spring\n"
       "costed proposal by      and proposed a small\n"
       "the end of the month    rise spread over two\n"
       "as the clerk said.      years, she said.\n",
       {"Harbour minutes The committee met on Tuesday to review the harbour plan and members agreed that the quay "
        "needs new pilings before the winter storms come and asked for a costed proposal by the end of the month as "
        "the clerk said.",
        "1 Funding for the works will come from the port reserve, and the treasurer warned that the reserve would "
        "fall below its floor unless the ferry fees rise next spring and proposed a small rise spread over two "
        "years, she said."}},
      {"the last page of two columns, the right one short",
       "The committee met on      The next meeting\nTuesday to review the     is on Monday.\n"
       "harbour plan. Members\nagreed that the quay\nneeds new pilings and\nasked for a proposal.\n",
       {"The committee met on Tuesday to review the harbour plan. Members agreed that the quay needs new pilings "
        "and asked for a proposal.",
        "The next meeting is on Monday."}},
      {"columns whose lines are half a line apart",
       "The committee met on      The next meeting\nTuesday to review the     is on Monday in\n"
       "harbour plan. Members     the custom house,\nagreed that the quay      when the engineer\n"
       "needs new pilings.        will report.\n",
       {"The committee met on Tuesday to review the harbour plan. Members agreed that the quay needs new pilings.",
        "The next meeting is on Monday in the custom house, when the engineer will report."},
       26,
       6},
      // A résumé's margin of dates: each belongs with the line it stands beside.
      {"a narrow column of dates beside a few lines of the other",
       "2019 - 2020    Senior Engineer, Acme\n               Led the billing rewrite and the\n"
       "               migration to event sourcing.\n2016 - 2019    Analyst, Initech\n"
       "               Built the monthly reports and\n               the forecasting model.\n"
       "2015 - 2016    Intern, Globex\n               Tested the payment pages.\n",
       {}},
      {"a full side column of a résumé beside its main column",
       "JANE DOE                Senior Engineer, Acme\njane@example.com        Led the billing rewrite and the\n"
       "SKILLS                  migration to event sourcing.\nPython, Go, SQL         Analyst, Initech\n"
       "LANGUAGES               Built the monthly reports and\nEnglish, French         the forecasting model.\n",
       {"JANE DOE jane@example.com SKILLS Python, Go, SQL LANGUAGES English, French",
        "Senior Engineer, Acme Led the billing rewrite and the migration to event sourcing. Analyst, Initech Built "
        "the monthly reports and the forecasting model."}},
      {"bullets set apart from their items",
       "\u2022     Built the billing pipeline\n\u2022     Ran the weekly design review\n"
       "\u2022     Hired and trained four engineers\n\u2022     Moved the reports to the warehouse\n",
       {}},
      {"a table of three columns",
       "Name         Role           Started\nAlice Smith  Engineer       2019\nBob Jones    Designer       2020\n"
       "Carol White  Manager        2016\nDan Brown    Analyst        2021\n",
       {}},
      {"labels and their values, under a title across them",
       "Invoice 2024-117 for the mooring of the yacht Kestrel\nCustomer:          Jane Doe\n"
       "Address:           12 Harbour Row\nBerth:             North quay, 14\nNights:            Twelve\n"
       "Amount due:        One hundred pounds\n",
       {}},
      {"two full columns of running text, line beside line",
       "The committee met on Tuesday      Funding for the works will\nto review the harbour plan and    come from the "
       "port reserve and\n"
       "members agreed that the quay      the treasurer warned that the\nneeds new pilings before the      reserve "
       "would fall below its\n"
       "winter storms arrive in force.    floor unless the fees rise.\n",
       {"The committee met on Tuesday to review the harbour plan and members agreed that the quay needs new pilings "
        "before the winter storms arrive in force.",
        "Funding for the works will come from the port reserve and the treasurer warned that the reserve would fall "
        "below its floor unless the fees rise."}},
      {"a small two-column table inside full-width text",
       "The committee met on Tuesday to review the harbour plan and the fees.\n"
       "Members agreed the following fees for the coming year, to be paid\nin advance by every owner of a boat:\n"
       "Ferry crossing     four pounds\nMooring a night    twelve pounds\nSlipway use        two pounds\n"
       "Storage a week     nine pounds\n"
       "The treasurer will write to the owners before the end of the month\n"
       "and the clerk will put the new fees on the notice board at the pier.\n"
       "Residents raised the matter of parking near the slipway, and a trial\n"
       "of marked bays will start in May and run for three months in all.\n",
       {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parts_of(c.page, c.shift_from, c.shift), c.parts) << c.name;
}

// The paragraphs of two_columns.txt, each as one line of words.
std::vector<std::string> fixture_paragraphs() {
  std::vector<std::string> out;
  std::string paragraph;
  // Line breaks in the fixture need not match those in the PDFs, so a paragraph's lines are joined
  // by single spaces and later searched for in text treated the same way.
  std::istringstream in(read_all(fs::path(FILE_FIXTURES) / "two_columns.txt"));
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) {
      // Several empty lines in a row end one paragraph and do not add empty ones.
      if (!paragraph.empty()) out.push_back(paragraph);
      paragraph.clear();
    } else {
      paragraph += (paragraph.empty() ? "" : " ") + line;
    }
  }
  // The last paragraph may have no empty line after it.
  if (!paragraph.empty()) out.push_back(paragraph);
  return out;
}

// The text with every run of blanks, line feeds and form feeds made one space.
std::string words_of(std::string_view text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\f';
    // Blanks at the start are dropped, but a run at the end leaves one space: "  a \n b\n" becomes
    // "a b ". Expected strings for a whole page therefore end in a space, which stands for the
    // final line and form feeds.
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out.push_back(blank ? ' ' : c);
  }
  return out;
}

// Whether one line of the text holds these, in this order, with only blanks between them.
bool on_one_line(const std::string& text, const std::vector<std::string>& cells) {
  // The cells are joined by single spaces and looked for in each line after its own blanks are
  // reduced the same way, so the width of the gaps in a table does not matter. The match may be
  // part of a longer line.
  std::string row;
  for (const auto& c : cells) row += (row.empty() ? "" : " ") + c;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (words_of(line).find(row) != std::string::npos) return true;
  }
  return false;
}

// Two makers' two-column pages: enscript's page header and groff's title run across both
// columns, which a blank strip down the page cannot get past; groff's right column is short.
TEST(ReadFileText, TwoColumnPdfsOfTwoMakersComeParagraphByParagraph) {
  const auto paragraphs = fixture_paragraphs();
  // Without this check an empty fixture would leave the loop below with nothing to compare, and
  // the test would pass.
  ASSERT_EQ(paragraphs.size(), 10u);
  for (const char* name : {"two_columns_enscript.pdf", "two_columns_groff.pdf"}) {
    auto text = read_file_text((fs::path(FILE_FIXTURES) / name).string());
    ASSERT_TRUE(text.ok()) << name << ": " << text.message();
    const std::string words = words_of(*text);
    std::size_t last = 0;
    for (const auto& p : paragraphs) {
      // The search starts at the beginning each time, so a paragraph in the wrong place is still
      // found and reported as out of order. One that is missing or broken up by the other column
      // is reported as not whole.
      const auto at = words.find(p);
      EXPECT_NE(at, std::string::npos) << name << ": the paragraph \"" << p << "\" is not whole in\n" << *text;
      if (at == std::string::npos) continue;
      EXPECT_GE(at, last) << name << ": \"" << p << "\" comes before the paragraph above it";
      last = at;
    }
    EXPECT_NE(words.find("Harbour Committee Minutes"), std::string::npos) << name << *text;
  }
}

// A résumé drawn line by line: the name and contact line across the page, a side column, a main
// column; and beside it pages that must stay as laid out, a table and a margin of dates.
TEST(ReadFileText, ResumeColumnsComeAfterTheHeaderAndTablesKeepTheirRows) {
  testing::TempDir dir;
  std::vector<Placed> resume = {{100, 30, "JANE DOE \u2014 jane@example.com \u2014 +44 20 7946 0000"}};
  const std::vector<std::string> side = {"SKILLS", "Python, Go, SQL", "Kafka, Postgres", "LANGUAGES",
                                         "English, French"};
  const std::vector<std::string> main = {"EXPERIENCE", "Senior Engineer, Acme", "Led the billing rewrite and the",
                                         "migration to event sourcing.", "Analyst, Initech"};
  // Both columns share their baselines, 16 points apart, and each pass draws one line of each. The
  // loop takes its count from the side column, so both lists need the same length.
  for (std::size_t i = 0; i < side.size(); ++i) {
    resume.push_back({30, 60.0 + 16 * i, side[i]});
    resume.push_back({220, 60.0 + 16 * i, main[i]});
  }
  auto text = read_file_text(make_pdf_page(dir / "resume.pdf", resume).string());
  ASSERT_TRUE(text.ok()) << text.message();
  // The header stands alone at the front, then the whole side column, then the whole main column.
  // The space at the end is what words_of leaves of the line and form feeds.
  EXPECT_EQ(words_of(*text),
            "JANE DOE \u2014 jane@example.com \u2014 +44 20 7946 0000 SKILLS Python, Go, SQL Kafka, Postgres LANGUAGES "
            "English, French EXPERIENCE Senior Engineer, Acme Led the billing rewrite and the migration to event "
            "sourcing. Analyst, Initech ")
      << *text;

  std::vector<Placed> table = {{30, 30, "Rates agreed for the coming year"}};
  const std::vector<std::array<std::string, 3>> rows = {{"Ferry crossing", "4.00", "per person"},
                                                        {"Mooring", "12.00", "per night"},
                                                        {"Slipway", "2.00", "per launch"},
                                                        {"Storage", "9.00", "per week"},
                                                        {"Crane lift", "35.00", "per lift"}};
  // The three columns start at x 30, 180 and 330, with wide gaps between them like those of a page
  // in columns, but every row has to stay on one line.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t k = 0; k < 3; ++k) table.push_back({30.0 + 150 * k, 60.0 + 16 * i, rows[i][k]});
  }
  auto rates = read_file_text(make_pdf_page(dir / "rates.pdf", table).string());
  ASSERT_TRUE(rates.ok()) << rates.message();
  for (const auto& row : rows)
    EXPECT_TRUE(on_one_line(*rates, {row[0], row[1], row[2]})) << row[0] << " lost its row:\n" << *rates;

  std::vector<Placed> dated;
  const std::vector<std::pair<std::string, std::vector<std::string>>> entries = {
      {"2019 - 2020", {"Senior Engineer, Acme", "Led the billing rewrite and the", "migration to event sourcing."}},
      {"2016 - 2019", {"Analyst, Initech", "Built the monthly reports and", "the forecasting model."}},
      {"2015 - 2016", {"Intern, Globex", "Tested the payment pages."}}};
  double y = 30;
  for (const auto& [dates, lines] : entries) {
    dated.push_back({30, y, dates});
    // An entry's dates and its first line share a baseline. The first entry takes y 30, 46 and 62,
    // so the next one begins at 78. Only the first line of an entry has a date beside it, and that
    // pair must stay together.
    for (const auto& line : lines) dated.push_back({130, y, line}), y += 16;
  }
  auto history = read_file_text(make_pdf_page(dir / "history.pdf", dated).string());
  ASSERT_TRUE(history.ok()) << history.message();
  for (const auto& [dates, lines] : entries)
    EXPECT_TRUE(on_one_line(*history, {dates, lines[0]})) << dates << " left its entry:\n" << *history;
}

// A PDF file of these objects, numbered from 1; the first is the catalog.
std::string pdf_file(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // The cross-reference table needs the byte position at which each object starts, so it is
    // noted before the object is added. The header is 9 bytes long, which puts object 1 at offset
    // 9.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  // The table has one entry more than there are objects, because entry 0 is the fixed head of the
  // list of free objects. /Size in the trailer counts it too.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (auto at : offsets) {
    const std::string n = std::to_string(at);
    // Each entry must be exactly 20 bytes, since readers find entries by multiplying: ten digits
    // of offset, five of generation, the letter and the separators. Offset 9 is written as
    // 0000000009.
    out += std::string(10 - n.size(), '0') + n + " 00000 n \n";
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// /Length counts the data alone, without the line feed before endstream. The dictionary text may
// be empty.
std::string stream_object(const std::string& dictionary, const std::string& data) {
  return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One page drawing a form that draws the form below it `fanout` times, `depth` levels deep, down
// to a form with one short line in it: a file of a few kilobytes for which the reader draws
// fanout^depth forms, taking far longer than anyone waits.
std::string nested_forms_pdf(int depth, int fanout) {
  // Objects 1 to 4 are the catalog, the page list, the page and its content. Object 5 is the
  // innermost form, and level k is object 5 + k, so the page draws object 5 + depth: number 13 for
  // a depth of 8.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 4 0 R "
                                      "/Resources << /XObject << /X " +
                                          std::to_string(5 + depth) + " 0 R >> >> >>",
                                      stream_object("", "/X Do")};
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 600 800]";
  objects.push_back(stream_object(form, "0 0 m 1 1 l S"));
  for (int level = 1; level <= depth; ++level) {
    // Each level names the form below it X and draws it fanout times. Level 1 is object 6 and
    // refers to 4 + 1 = 5, the form with the line. The file grows with depth times fanout, while
    // the work grows as fanout to the power of depth.
    std::string draws;
    for (int i = 0; i < fanout; ++i) draws += "/X Do ";
    objects.push_back(
        stream_object(form + " /Resources << /XObject << /X " + std::to_string(4 + level) + " 0 R >> >>", draws));
  }
  return pdf_file(objects);
}

// One page whose content is a single array of `count` numbers, compressed: a file of a few
// hundred kilobytes that the reader must hold in memory whole.
std::string huge_array_pdf(std::size_t count) {
  // Zeroed fields make zlib use its own allocation functions.
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
  std::string packed;
  std::vector<unsigned char> out(1 << 16);
  // Compresses one piece of input and appends whatever comes out. A call that fills the output
  // buffer may have more to give, so it repeats until some room is left over. The cast is needed
  // because zlib's input pointer is not const, although the data is only read.
  auto feed = [&](std::string_view data, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
      packed.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  };
  feed("[", Z_NO_FLUSH);
  std::string block;
  for (int i = 0; i < 32 * 1024; ++i) block += "0 ";
  // Numbers are added in blocks of 32 * 1024, so the count is rounded up: 100 million becomes 3052
  // blocks, or 100007936 numbers. Each is two characters, about 200 MB of content before
  // compression, fed block by block so that this process does not hold it all.
  for (std::size_t done = 0; done < count; done += 32 * 1024) feed(block, Z_NO_FLUSH);
  // Closes the array and makes it the operand of the dash operator, so the reader has to collect
  // every number before it can carry out the operation. Z_FINISH writes out what zlib still holds.
  feed("] 0 d", Z_FINISH);
  deflateEnd(&z);
  return pdf_file({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 4 0 R >>",
                   stream_object("/Filter /FlateDecode", packed)});
}

TEST(ReadFileText, PdfOverTheMemoryLimitIsStopped) {
#if defined(__SANITIZE_ADDRESS__)
  // The reader is this binary: the sanitizer ends it with a report of its own at the first
  // failed allocation, whatever its options, where the program's reader sees the failure.
  GTEST_SKIP() << "AddressSanitizer stops a process whose allocation fails";
#endif
  testing::TempDir dir;
  const auto path = dir / "array.pdf";
  write_text(path, huge_array_pdf(100'000'000));
  // The file itself is small, so what runs into the limit is its content once unpacked.
  ASSERT_LT(fs::file_size(path), 2'000'000u);
  PdfReadLimits limits;
  // At 256 MiB the limit allows fewer than 3 bytes for each of the 100 million numbers, too little
  // to hold them as an array.
  limits.memory = 256 * 1024 * 1024;
  auto text = read_pdf_text_blocking(path.string(), limits);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.message(), "Failed to extract PDF text: This PDF needs too much memory to read");

  // Within its memory a reader reads as ever.
  const auto pdf = make_pdf(dir / "small.pdf", {"Hello Tavelin"});
  auto small = read_pdf_text_blocking(pdf.string(), limits);
  ASSERT_TRUE(small.ok()) << small.message();
  EXPECT_NE(small->find("Hello Tavelin"), std::string::npos) << *small;
}

// The program over the fake backend with the file commands and the keychain, whose calls share
// the real blocking pool with everything else that may block (device lists, screenshots, the
// clipboard).
struct FileCommandsApp : ::testing::Test {
  testing::TempDir dir;
  // Owned by the app once it is built, so this pointer is good only as long as the app exists.
  shell::FakeBackend* fake = nullptr;
  std::unique_ptr<shell::App> app;
  // The invoke handler reaches this table through the fixture. Members are destroyed in reverse
  // order, so the table would go before the app if TearDown did not reset the app first.
  CommandTable table;

  void SetUp() override {
    register_file_commands(table);
    shell::Context ctx;
    ctx.package = {"Tavelin", "1.1.12", "com.tavelin.test", "", "tavelin"};
    // The main window is granted this one keychain command. The file commands are not listed here
    // because they go through the command table and not through a plugin.
    shell::Capability cap;
    cap.identifier = "default";
    cap.windows = {"main"};
    cap.commands = {{"keychain", {"get_item"}}};
    ctx.permissions.capabilities.push_back(cap);
    auto store = std::make_shared<plugins::SimulatedSecretStore>();
    ASSERT_TRUE(store->save("embedding_api_key", "sk-test").ok());
    shell::AppBuilder builder;
    builder.plugin(plugins::make_keychain_plugin(store));
    builder.invoke_handler([this](shell::App& a, shell::Invocation& inv) { return table.dispatch(a, inv); });
    auto backend = std::make_unique<shell::FakeBackend>();
    // Taken before the backend is moved into the app, as the unique pointer is empty afterwards.
    fake = backend.get();
    auto built = builder.build(std::move(ctx), std::move(backend));
    ASSERT_TRUE(built) << built.message();
    app = std::move(built).value();
    shell::WindowConfig wc;
    wc.label = "main";
    ASSERT_TRUE(app->create_window(wc));
  }
  // Shuts the runtime down while the app, the table and the temporary folder still exist, then
  // lets the app go. The check covers a SetUp that failed before the app was built.
  void TearDown() override {
    if (app) app->runtime().shutdown();
    app.reset();
  }
};

// Four hostile PDFs at once, more than the blocking pool has threads: the keychain and a small
// file read answer at once all along, and each PDF fails with its reason inside 30 seconds, its
// reader ended and collected.
TEST_F(FileCommandsApp, SlowPdfsFailInTimeAndHoldUpNothingElse) {
  using Clock = std::chrono::steady_clock;
  const auto note = dir / "note.md";
  write_text(note, "still answered");
  std::vector<shell::FakeReply> pdfs;
  const auto started = Clock::now();
  for (int i = 0; i < 4; ++i) {
    const auto path = dir / ("slow-" + std::to_string(i) + ".pdf");
    // Eight levels of ten draws ask for 10^8 forms from a file of a few kilobytes, far more than a
    // reader can draw before its time runs out.
    write_text(path, nested_forms_pdf(8, 10));
    pdfs.push_back(fake->invoke(*app, "main", "read_file_text", {{"path", path.string()}}));
  }
  auto all_done = [&] { return std::all_of(pdfs.begin(), pdfs.end(), [](const auto& r) { return r.done(); }); };
  int rounds = 0;
  // The loop also stops after 30 seconds, so readers that never end make the check after it fail
  // and do not hang the test.
  while (!all_done() && Clock::now() - started < std::chrono::seconds(30)) {
    // A moment for the readers to be under way before the first round, then one round every 2 s.
    fake->run_until([&] { return all_done(); }, rounds == 0 ? std::chrono::milliseconds(300) : std::chrono::seconds(2));
    // Once the PDFs are done a further round would prove nothing about waiting behind them.
    if (all_done()) break;
    ++rounds;
    auto key = fake->invoke(*app, "main", "plugin:keychain|get_item", {{"key", "embedding_api_key"}});
    auto read = fake->invoke(*app, "main", "read_file_text", {{"path", note.string()}});
    // One second is for both answers together. Calls queued behind the PDFs would have to wait
    // until a reader gave up, which takes much longer.
    ASSERT_TRUE(fake->run_until([&] { return key.done() && read.done(); }, std::chrono::seconds(1)))
        << "round " << rounds << ": the keychain or a small read waited behind the PDFs";
    EXPECT_EQ(key.value(), Json("sk-test"));
    EXPECT_EQ(read.value(), Json("still answered"));
  }
  ASSERT_TRUE(fake->run_until(all_done, std::chrono::milliseconds(100))) << "the PDFs did not fail within 30 s";
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(30));
  // Guards the test itself: PDFs that failed at once would meet the time limit without ever having
  // kept the pool busy.
  EXPECT_GE(rounds, 2);
  for (const auto& r : pdfs) EXPECT_EQ(r.error(), "Failed to extract PDF text: This PDF took too long to read");
  // Every reader was ended and collected: this process has no child left.
  errno = 0;
  // With WNOHANG this gives 0 while a child still runs and a process id for one that ended
  // uncollected. Only -1 with ECHILD means there is no child of either kind, so the test also
  // relies on nothing else in this process having started one.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(WriteFileBytes, WritesReplacesAndReportsFolders) {
  testing::TempDir dir;
  // The zero byte and 0xFF show that the data is written as bytes, neither cut at the zero nor
  // treated as text.
  const std::vector<std::uint8_t> bytes = {'n', 'e', 'w', 0, 0xFF};

  const auto missing = dir / "no-such-folder";
  auto r = write_file_bytes((missing / "a.txt").string(), bytes);
  ASSERT_FALSE(r.ok());
  // The message names the missing folder, not the file that was to go into it.
  EXPECT_EQ(r.message(), "Folder does not exist: " + missing.string());

  const auto empty = dir / "empty.bin";
  ASSERT_TRUE(write_file_bytes(empty.string(), {}).ok());
  EXPECT_TRUE(fs::exists(empty));
  EXPECT_EQ(fs::file_size(empty), 0u);

  const auto target = dir / "doc.txt";
  // Longer than the new data, so leftovers of the old content would show up in the comparison.
  write_text(target, "old contents that are longer");
  ::chmod(target.c_str(), 0640);
  ASSERT_TRUE(write_file_bytes(target.string(), bytes).ok());
  // The length is given because the string would otherwise end at the zero byte.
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
  // The link's target is relative and has to be resolved from the folder that holds the link, not
  // from the process's working directory. The folder is made only after the link, and the file
  // itself is left for the write to create.
  fs::create_symlink("a-folder/new.txt", dangling);
  fs::create_directory(dir / "a-folder");
  ASSERT_TRUE(write_file_bytes(dangling.string(), std::vector<std::uint8_t>{'v', '3'}).ok());
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(read_all(dir / "a-folder" / "new.txt"), "v3");

  auto onto_folder = write_file_bytes((dir / "a-folder").string(), bytes);
  ASSERT_FALSE(onto_folder.ok());
  EXPECT_EQ(onto_folder.message().rfind("Failed to write file: ", 0), 0u) << onto_folder.message();
  EXPECT_TRUE(fs::is_directory(dir / "a-folder"));

  // The full list of the folder, taken after a failed write as well as the successful ones, so a
  // leftover from any of them would appear here.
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
  // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored the write fails with EFBIG instead, and its text is the "File too large" expected
  // below.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered. An ordinary process may raise that again up to the hard limit,
  // which stays as it was.
  struct rlimit small = old_limit;
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // 64 KiB against a limit of 1 KiB, so the write begins and then breaks off.
  auto r = write_file_bytes(target.string(), std::vector<std::uint8_t>(64 * 1024, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  // Both the limit and the handler are put back before any check on the result, because a failed
  // ASSERT returns at once and would leave later tests in this process with the small limit.
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "Failed to write file: File too large");
  // The old content survives whole, so the new data must not touch the target until all of it has
  // been written.
  EXPECT_EQ(read_all(target), "precious");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"keep.txt"});
}

}  // namespace
}  // namespace tavelin
