/*
 * Reads and writes files on behalf of the pages, as plain blocking functions and as asynchronous
 * commands. A read is checked for existence, size and file type before the contents are loaded,
 * and the loaded bytes are turned into valid UTF-8. read_unless_pdf does this for both the
 * blocking function and the command, and hands a PDF back as an empty optional, so that each can
 * call the PDF reader in its own way. Writes go through one atomic replacement of the target.
 */
#include <tavelin/files/file_commands.h>

#include "bounded_read.h"

#include <tavelin/database/utf8.h>

#include <base/atomic_file.h>

#include <tavelin/files/pdf_reader.h>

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
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace tavelin {

namespace {

// Lower case and without the dot, as they are compared with a lowered extension. The size must
// equal the number of entries: a larger one leaves empty strings at the end, which would accept a
// name that ends in a dot.
constexpr std::array<std::string_view, 58> kTextExtensions = {
    "txt",    "md",  "markdown", "mdx",  "text", "rtf",   "log",  "json", "jsonl", "yaml",      "yml",        "toml",
    "csv",    "tsv", "xml",      "html", "htm",  "css",   "scss", "js",   "jsx",   "ts",        "tsx",        "py",
    "rb",     "go",  "rs",       "java", "kt",   "swift", "c",    "h",    "cpp",   "hpp",       "cc",         "cs",
    "php",    "sh",  "bash",     "zsh",  "sql",  "env",   "ini",  "conf", "cfg",   "gitignore", "dockerfile", "vue",
    "svelte", "r",   "lua",      "pl",   "dart", "scala", "clj",  "ex",   "exs",   "hs"};

// Whole names, in lower case, for files without an extension; LICENSE matches "license".
constexpr std::array<std::string_view, 5> kTextFileNames = {".env", "readme", "license", "makefile", "dockerfile"};

std::string sys_error(int e) { return std::error_code(e, std::generic_category()).message(); }

// Closes the descriptor on every way out of the scope. It must not be copied, or both copies would
// close the same descriptor.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Unicode lower case of a valid UTF-8 text, code point by code point.
std::string lower_utf8(std::string_view s) {
  // Created once and kept for the life of the process. If the locale is unavailable, letters
  // outside ASCII keep their case.
  static locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    char32_t cp = 0;
    std::size_t n = 1;
    // The first byte tells the length and gives the top bits. For the bytes C3 89 (É), C3 & 1F is
    // 3 and n is 2; the loop then makes (3 << 6) | 09, which is C9.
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

std::string unsupported(std::string_view what) {
  return "Unsupported file type '" + std::string(what) + "'. Only plain-text, code, and markdown files are supported.";
}

}  // namespace

namespace files_detail {

std::string too_large(std::uint64_t size) {
  return "File is too large (" + std::to_string(size) + " bytes). Max supported is " +
         std::to_string(kMaxReadableFileBytes) + " bytes.";
}

base::Result<std::string> read_bounded(const std::string& path) {
  Fd f;
  // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer; the check for a
  // regular file then refuses it.
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (f.fd < 0) return base::err("Failed to read file: ", sys_error(errno));
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return base::err("Failed to read file: ", sys_error(errno));
  if (!S_ISREG(st.st_mode)) return base::err("Failed to read file: ", sys_error(EISDIR));
  // One byte past the limit is enough to tell a file that is too large from one of exactly the
  // permitted size.
  const std::uint64_t cap = kMaxReadableFileBytes + 1;
  std::string data;
  // The extra byte gives the read that finds the end of the file somewhere to go: a 100-byte file
  // gets a 101-byte buffer, is read in full, and the next read returns 0 without the buffer
  // growing.
  data.resize(
      static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), kMaxReadableFileBytes)) +
      1);
  std::size_t got = 0;
  while (got < cap) {
    // Reached when the file holds more than fstat reported. Doubling takes 101 bytes to 202 and so
    // on, never past cap.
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
    // The size is measured again for the message, since reading stopped at cap; if that fails, the
    // number of bytes read stands in.
    if (::fstat(f.fd, &now) == 0) size = std::max<std::uint64_t>(size, static_cast<std::uint64_t>(now.st_size));
    return base::Error{too_large(size)};
  }
  // Cuts off the unused tail of the buffer.
  data.resize(got);
  return data;
}

}  // namespace files_detail

namespace {

// A text file's contents, or nullopt for a PDF, which the PDF reader reads.
base::Result<std::optional<std::string>> read_unless_pdf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return base::err("File does not exist: ", path);
  if (!S_ISREG(st.st_mode)) return base::err("Not a file: ", path);
  if (::stat(path.c_str(), &st) != 0) return base::err("Failed to stat file: ", sys_error(errno));
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // Comes before the type check and so applies to PDFs as well; a large file of an unsupported
  // type is reported as too large.
  if (size > kMaxReadableFileBytes) return base::Error{files_detail::too_large(size)};

  const std::string name = std::filesystem::path(path).filename().string();
  std::optional<std::string> extension;
  // The last dot counts, so a.tar.gz has the extension gz. A dot at the start does not, so .env is
  // looked up as a whole name instead.
  if (auto dot = name.rfind('.'); dot != std::string::npos && dot != 0) {
    std::string_view ext = std::string_view(name).substr(dot + 1);
    // An extension that is not valid UTF-8 stays unset, which sends the file to the name list
    // below.
    if (is_valid_utf8(ext)) extension = lower_utf8(ext);
  }

  // An empty optional inside a successful result, which callers must tell apart from an empty text
  // file: that one gives an empty string.
  if (extension == "pdf") return std::optional<std::string>{};
  if (extension) {
    bool known = false;
    for (auto e : kTextExtensions) known = known || e == *extension;
    if (!known) return base::Error{unsupported(*extension)};
  } else {
    // An invalid name becomes an empty string, which matches no entry, so its raw bytes never
    // reach lower_utf8 or the message.
    const std::string lowered = is_valid_utf8(name) ? lower_utf8(name) : std::string();
    bool known = false;
    for (auto n : kTextFileNames) known = known || n == lowered;
    if (!known) return base::Error{unsupported("unknown")};
  }

  // The limit is enforced again while reading, as the file may have grown since it was measured
  // above.
  auto bytes = files_detail::read_bounded(path);
  if (!bytes) return bytes.error();
  // Valid text is moved out without a copy; the repairing copy is made for the rest.
  if (is_valid_utf8(*bytes)) return std::optional<std::string>(std::move(bytes).value());
  return std::optional<std::string>(utf8_lossy(*bytes));
}

}  // namespace

base::Result<std::string> read_file_text(const std::string& path) {
  auto text = read_unless_pdf(path);
  if (!text) return text.error();
  // The first star opens the Result, the second the optional.
  if (*text) return std::move(**text);
  return read_pdf_text_blocking(path);
}

base::Result<void> write_file_bytes(const std::string& path, std::span<const std::uint8_t> contents) {
  const std::filesystem::path requested(path);
  // A bare name such as notes.txt has no parent path, so there is nothing to check. Otherwise a
  // missing folder gets its own message before the write is tried.
  if (const auto parent = requested.parent_path(); !parent.empty()) {
    struct stat st {};
    if (::stat(parent.c_str(), &st) != 0) return base::err("Folder does not exist: ", parent.string());
  }
  return base::write_file_atomically(requested, contents).context("Failed to write file");
}

void register_file_commands(CommandTable& table) {
  table.add_async("read_file_text", arg<std::string>("path"),
                  [](CommandContext c, std::string path) -> shell::Task<base::Result<Json>> {
                    // Large files must not hold up the main thread or the workers. The path
                    // outlives the await, so the job captures only a pointer to it.
                    const std::string* p = &path;
                    auto work = [p] { return read_unless_pdf(*p); };
                    auto result = co_await c.app->runtime().run_blocking(work);
                    // Two layers of failure: the outer result tells whether the job ran on the
                    // pool, the inner one carries the error of read_unless_pdf, which is passed on
                    // unchanged.
                    if (!result) co_return base::err("Failed to read file: ", result.message());
                    if (!*result) co_return result->error();
                    if (**result) co_return Json(std::move(***result));
                    // A PDF is read by a process of its own; waiting for it holds no thread.
                    auto reading = read_pdf_text(path);
                    auto text = co_await std::move(reading);
                    if (!text) co_return text.error();
                    co_return Json(std::move(*text));
                  });
  table.add_async("write_file_bytes", arg<std::string>("path"), arg<Bytes>("contents"),
                  [](CommandContext c, std::string path, Bytes contents) -> shell::Task<base::Result<Json>> {
                    // Writing and flushing a large file to disk must not hold up the main thread.
                    // Pointers only, as above.
                    const std::string* p = &path;
                    // contents is a coroutine parameter and lives in its frame until the command
                    // finishes, so the job can read it through the pointer without copying the
                    // bytes.
                    const Bytes* bytes = &contents;
                    auto work = [p, bytes] { return write_file_bytes(*p, *bytes); };
                    auto result = co_await c.app->runtime().run_blocking(work);
                    if (!result) co_return base::err("Failed to write file: ", result.message());
                    if (!*result) co_return result->error();
                    // Success has no value to report, so the page receives null.
                    co_return Json(nullptr);
                  });
}

}  // namespace tavelin
