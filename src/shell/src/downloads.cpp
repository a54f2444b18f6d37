/*
 * Turns a suggested file name into one fit for the disk and claims a free path for it.
 * clean_download_name() drops directories, replaces unwanted bytes, then trims and shortens.
 * reserve_download_path() uses its name as given, so cleaning has to come first; it creates an
 * empty file under that name or a numbered variant.
 */
#include <shell/downloads.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace shell {

namespace {
constexpr std::size_t kMaxNameBytes = 200;

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not a well-formed one.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  // The lead byte sets the length: 0xc3 means 2 bytes. A continuation byte such as 0x80 cannot
  // start a sequence and gives 0.
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return 0;
  if (n == 2 && c < 0xc2) return 0;  // overlong
  return n;
}

// Cuts `s` to at most `max` bytes without splitting a character.
std::string cut(std::string_view s, std::size_t max) {
  if (s.size() <= max) return std::string(s);
  // s[end] is the first byte to be dropped. If it continues a character, the cut moves back to
  // that character's lead byte, which is dropped as well.
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xc0) == 0x80) --end;
  return std::string(s.substr(0, end));
}

std::string trim_blanks_and_dots(std::string s) {
  auto strip = [](char c) { return c == ' ' || c == '.' || c == '\t'; };
  while (!s.empty() && strip(s.front())) s.erase(s.begin());
  while (!s.empty() && strip(s.back())) s.pop_back();
  return s;
}

std::pair<std::string, std::string> split_extension(const std::string& name) {
  const auto dot = name.rfind('.');
  // An extension has at most 16 bytes with its dot, and a leading dot starts none.
  // `archive.tar.gz` splits into `archive.tar` and `.gz`.
  if (dot == std::string::npos || dot == 0 || name.size() - dot > 16) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}
}  // namespace

std::string clean_download_name(std::string_view suggested) {
  const auto sep = suggested.find_last_of("/\\");
  if (sep != std::string_view::npos) suggested.remove_prefix(sep + 1);
  std::string out;
  for (std::size_t i = 0; i < suggested.size();) {
    const std::size_t n = utf8_length(suggested, i);
    if (n == 0) {
      out += '_';
      ++i;
      continue;
    }
    const auto c = static_cast<unsigned char>(suggested[i]);
    if (n == 1 && (c < 0x20 || c == 0x7f || std::strchr("<>:\"|?*", static_cast<char>(c)))) out += '_';
    else out.append(suggested.substr(i, n));
    i += n;
  }
  // Leading dots go too: `.profile` becomes `profile`, and `..` ends up empty and becomes
  // `download`.
  out = trim_blanks_and_dots(std::move(out));
  if (out.empty()) return "download";
  if (out.size() > kMaxNameBytes) {
    auto [stem, ext] = split_extension(out);
    // The extension's 16-byte limit keeps the subtraction from wrapping; with `.pdf` the stem gets
    // 196 bytes. The second trim removes a blank or dot that the cut left at the stem's end.
    out = trim_blanks_and_dots(cut(stem, kMaxNameBytes - ext.size())) + ext;
  }
  return out;
}

base::Result<std::filesystem::path> reserve_download_path(const std::filesystem::path& folder,
                                                          const std::string& name) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return base::err("cannot make the downloads folder ", folder.string(), ": ", ec.message());
  const auto [stem, ext] = split_extension(name);
  for (int i = 0; i < 10000; ++i) {
    // The second try for `report.pdf` is `report (1).pdf`.
    const std::string candidate = i == 0 ? name : stem + " (" + std::to_string(i) + ")" + ext;
    const std::filesystem::path path = folder / candidate;
    // O_EXCL makes test and creation one step, so two callers cannot claim the same name. The
    // empty file stays in place to hold it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) return base::err("cannot create ", path.string(), ": ", std::strerror(errno));
  }
  return base::err("no free name for ", name, " in ", folder.string());
}

}  // namespace shell
