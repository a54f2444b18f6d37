#include <tavelin/files/file_commands.h>

#include <tavelin/database/utf8.h>

#include <base/atomic_file.h>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <locale.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cwctype>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace tavelin {

namespace {

constexpr std::array<std::string_view, 58> kTextExtensions = {
    "txt",    "md",  "markdown", "mdx",  "text", "rtf",   "log",  "json", "jsonl", "yaml",      "yml",        "toml",
    "csv",    "tsv", "xml",      "html", "htm",  "css",   "scss", "js",   "jsx",   "ts",        "tsx",        "py",
    "rb",     "go",  "rs",       "java", "kt",   "swift", "c",    "h",    "cpp",   "hpp",       "cc",         "cs",
    "php",    "sh",  "bash",     "zsh",  "sql",  "env",   "ini",  "conf", "cfg",   "gitignore", "dockerfile", "vue",
    "svelte", "r",   "lua",      "pl",   "dart", "scala", "clj",  "ex",   "exs",   "hs"};

constexpr std::array<std::string_view, 5> kTextFileNames = {".env", "readme", "license", "makefile", "dockerfile"};

std::string sys_error(int e) { return std::error_code(e, std::generic_category()).message(); }

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Unicode lower case of a valid UTF-8 text, code point by code point.
std::string lower_utf8(std::string_view s) {
  static locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    char32_t cp = 0;
    std::size_t n = 1;
    if (b0 < 0x80) cp = b0;
    else if (b0 < 0xE0) cp = b0 & 0x1F, n = 2;
    else if (b0 < 0xF0) cp = b0 & 0x0F, n = 3;
    else cp = b0 & 0x07, n = 4;
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp));
      continue;
    }
    if (utf8_locale != static_cast<locale_t>(nullptr))
      cp = static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), utf8_locale));
    if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

std::string too_large(std::uint64_t size) {
  return "File is too large (" + std::to_string(size) + " bytes). Max supported is " +
         std::to_string(kMaxReadableFileBytes) + " bytes.";
}

// Reads at most one byte more than the limit, so a file that grew since it was measured is
// refused rather than read without bound.
base::Result<std::string> read_bounded(const std::string& path) {
  Fd f;
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (f.fd < 0) return base::err("Failed to read file: ", sys_error(errno));
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return base::err("Failed to read file: ", sys_error(errno));
  if (!S_ISREG(st.st_mode)) return base::err("Failed to read file: ", sys_error(EISDIR));
  const std::uint64_t cap = kMaxReadableFileBytes + 1;
  std::string data;
  data.resize(
      static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), kMaxReadableFileBytes)) +
      1);
  std::size_t got = 0;
  while (got < cap) {
    if (got == data.size()) data.resize(static_cast<std::size_t>(std::min<std::uint64_t>(cap, data.size() * 2)));
    ssize_t n = ::read(f.fd, data.data() + got, data.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::err("Failed to read file: ", sys_error(errno));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kMaxReadableFileBytes) {
    struct stat now {};
    std::uint64_t size = got;
    if (::fstat(f.fd, &now) == 0) size = std::max<std::uint64_t>(size, static_cast<std::uint64_t>(now.st_size));
    return base::Error{too_large(size)};
  }
  data.resize(got);
  return data;
}

// Poppler reports through one process-wide callback; keep the last message of this thread as
// the cause of a failed load (and keep it off standard error).
thread_local std::string poppler_last_error;

void poppler_error(const std::string& message, void*) { poppler_last_error = message; }

base::Result<std::string> extract_pdf_text(const std::string& bytes) {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function(poppler_error, nullptr); });
  poppler_last_error.clear();
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return base::err("the file is too large");
  std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  if (!doc) {
    return base::err(poppler_last_error.empty() ? std::string("the file is not a readable PDF document")
                                                : poppler_last_error);
  }
  if (doc->is_locked()) return base::err("the document is password-protected");
  std::string out;
  const int pages = doc->pages();
  for (int i = 0; i < pages; ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    if (i > 0) out.push_back('\n');
    if (!page) continue;
    auto utf8 = page->text().to_utf8();
    out += split_page_columns(std::string_view(utf8.data(), utf8.size()));
  }
  // Poppler's output is UTF-8 already; the check guards the JSON reply all the same.
  if (!is_valid_utf8(out)) out = utf8_lossy(out);
  return out;
}

std::string unsupported(std::string_view what) {
  return "Unsupported file type '" + std::string(what) + "'. Only plain-text, code, and markdown files are supported.";
}

}  // namespace

namespace {

// A line as code points' byte offsets, so that columns count characters as the layout does.
struct Line {
  std::string_view text;
  std::vector<std::size_t> starts;  // byte offset of each character, then text.size()
  std::size_t chars() const { return starts.size() - 1; }
  bool blank_at(std::size_t column) const { return column >= chars() || text[starts[column]] == ' '; }
  bool has_text(std::size_t from, std::size_t to) const {
    for (std::size_t c = from; c < std::min(to, chars()); ++c) {
      if (text[starts[c]] != ' ') return true;
    }
    return false;
  }
  std::string_view part(std::size_t from, std::size_t to) const {
    from = std::min(from, chars());
    to = std::min(to, chars());
    return text.substr(starts[from], starts[to] - starts[from]);
  }
};

Line line_of(std::string_view text) {
  Line line{text, {}};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) line.starts.push_back(i);
  }
  line.starts.push_back(text.size());
  return line;
}

std::string_view rtrim(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

constexpr std::size_t kGutterWidth = 3;
constexpr std::size_t kMinLines = 4;

}  // namespace

std::string split_page_columns(std::string_view page) {
  std::string_view body = page;
  std::string_view end;
  while (!body.empty() && (body.back() == '\f' || body.back() == '\n')) body.remove_suffix(1);
  end = page.substr(body.size());
  std::vector<Line> lines;
  std::size_t width = 0;
  for (std::size_t at = 0; at <= body.size();) {
    const std::size_t nl = std::min(body.find('\n', at), body.size());
    lines.push_back(line_of(body.substr(at, nl - at)));
    width = std::max(width, lines.back().chars());
    at = nl + 1;
  }
  std::vector<const Line*> filled;
  for (const auto& l : lines) {
    if (l.has_text(0, l.chars())) filled.push_back(&l);
  }
  if (filled.size() < kMinLines) return std::string(page);
  // The first strip blank on every line with text on both sides of it on most lines.
  for (std::size_t c = 1; c + kGutterWidth < width; ++c) {
    std::size_t both = 0;
    bool open = true;
    for (const Line* l : filled) {
      for (std::size_t k = 0; k < kGutterWidth && open; ++k) open = l->blank_at(c + k);
      if (!open) break;
      if (l->has_text(0, c) && l->has_text(c + kGutterWidth, l->chars())) ++both;
    }
    if (!open || both * 2 < filled.size()) continue;
    // The right column starts where its leftmost text does.
    std::size_t right = std::numeric_limits<std::size_t>::max();
    for (const Line* l : filled) {
      for (std::size_t k = c + kGutterWidth; k < l->chars(); ++k) {
        if (!l->blank_at(k)) {
          right = std::min(right, k);
          break;
        }
      }
    }
    std::string left_text;
    std::string right_text;
    for (const auto& l : lines) {
      left_text.append(rtrim(l.part(0, c))).push_back('\n');
      right_text.append(rtrim(l.part(right, l.chars()))).push_back('\n');
    }
    while (!right_text.empty() && right_text.back() == '\n') right_text.pop_back();
    return left_text + "\n" + right_text + std::string(end);
  }
  return std::string(page);
}

base::Result<std::string> read_file_text(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return base::err("File does not exist: ", path);
  if (!S_ISREG(st.st_mode)) return base::err("Not a file: ", path);
  if (::stat(path.c_str(), &st) != 0) return base::err("Failed to stat file: ", sys_error(errno));
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > kMaxReadableFileBytes) return base::Error{too_large(size)};

  const std::string name = std::filesystem::path(path).filename().string();
  std::optional<std::string> extension;
  if (auto dot = name.rfind('.'); dot != std::string::npos && dot != 0) {
    std::string_view ext = std::string_view(name).substr(dot + 1);
    if (is_valid_utf8(ext)) extension = lower_utf8(ext);
  }

  if (extension == "pdf") {
    auto bytes = read_bounded(path);
    if (!bytes) return bytes.error();
    auto text = extract_pdf_text(*bytes);
    if (!text) return base::err("Failed to extract PDF text: ", text.message());
    return text;
  }
  if (extension) {
    bool known = false;
    for (auto e : kTextExtensions) known = known || e == *extension;
    if (!known) return base::Error{unsupported(*extension)};
  } else {
    const std::string lowered = is_valid_utf8(name) ? lower_utf8(name) : std::string();
    bool known = false;
    for (auto n : kTextFileNames) known = known || n == lowered;
    if (!known) return base::Error{unsupported("unknown")};
  }

  auto bytes = read_bounded(path);
  if (!bytes) return bytes.error();
  if (is_valid_utf8(*bytes)) return std::move(bytes).value();
  return utf8_lossy(*bytes);
}

base::Result<void> write_file_bytes(const std::string& path, std::span<const std::uint8_t> contents) {
  const std::filesystem::path requested(path);
  if (const auto parent = requested.parent_path(); !parent.empty()) {
    struct stat st {};
    if (::stat(parent.c_str(), &st) != 0) return base::err("Folder does not exist: ", parent.string());
  }
  return base::write_file_atomically(requested, contents).context("Failed to write file");
}

void register_file_commands(CommandTable& table) {
  table.add_async("read_file_text", arg<std::string>("path"),
                  [](CommandContext c, std::string path) -> shell::Task<base::Result<Json>> {
                    // Large files and PDF parsing must not hold up the main thread or the workers.
                    // The path outlives the await, so the job captures only a pointer to it.
                    const std::string* p = &path;
                    auto work = [p] { return read_file_text(*p); };
                    auto result = co_await c.app->runtime().run_blocking(work);
                    if (!result) co_return base::err("Failed to read file: ", result.message());
                    if (!*result) co_return result->error();
                    co_return Json(std::move(*result).value());
                  });
  table.add_async("write_file_bytes", arg<std::string>("path"), arg<Bytes>("contents"),
                  [](CommandContext c, std::string path, Bytes contents) -> shell::Task<base::Result<Json>> {
                    // Writing and flushing a large file to disk must not hold up the main thread.
                    // Pointers only, as above.
                    const std::string* p = &path;
                    const Bytes* bytes = &contents;
                    auto work = [p, bytes] { return write_file_bytes(*p, *bytes); };
                    auto result = co_await c.app->runtime().run_blocking(work);
                    if (!result) co_return base::err("Failed to write file: ", result.message());
                    if (!*result) co_return result->error();
                    co_return Json(nullptr);
                  });
}

}  // namespace tavelin
