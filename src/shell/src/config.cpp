/*
 * Works out which plugin commands a window may call, which embedded asset a request path stands
 * for, and which policies and MIME type go with a path. For assets, a raw request path goes
 * through resolve() to a table path, find() gives the entry for it and decompress() its contents.
 * Apart from the index that AssetTable builds in its constructor, the functions only read what
 * they are given.
 */
#include <shell/config.h>

#include <brotli/decode.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace shell {
namespace {

bool names_window(const Capability& cap, std::string_view window) {
  return cap.windows.count(std::string(window)) != 0;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in a single pass, so `%2541` becomes `%41` and is not decoded again. A `%` without two
// hex digits after it is copied as it stands.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_value(s[i + 1]);
      const int lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

}  // namespace

// Grants add up: one capability that names the window and lists the command under the plugin is
// enough, and no other capability can take it back. Without a match the answer is false.
bool PermissionSet::allows(std::string_view window, std::string_view plugin, std::string_view command) const {
  for (const auto& cap : capabilities) {
    if (!names_window(cap, window)) continue;
    auto it = cap.commands.find(std::string(plugin));
    if (it != cap.commands.end() && it->second.count(std::string(command)) != 0) return true;
  }
  return false;
}

// Joins the scopes of the capabilities that name the window, in first-seen order and without
// duplicates; empty when there are none.
std::vector<std::string> PermissionSet::url_scope(std::string_view window, std::string_view plugin) const {
  std::vector<std::string> out;
  for (const auto& cap : capabilities) {
    if (!names_window(cap, window)) continue;
    auto it = cap.url_scopes.find(std::string(plugin));
    if (it == cap.url_scopes.end()) continue;
    for (const auto& p : it->second) {
      if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    }
  }
  return out;
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // "**" and "*" are single tokens (a longer run of stars counts as "**"). A plain backtracking
  // matcher goes wrong once both star kinds mix, so this is a small table over positions.
  enum : int { kStar = -1, kAnyStar = -2 };
  std::vector<int> tokens;
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern[i] == '*') {
      std::size_t run = 0;
      while (i < pattern.size() && pattern[i] == '*') ++run, ++i;
      tokens.push_back(run > 1 ? kAnyStar : kStar);
    } else {
      // The cast keeps bytes in 0 to 255, so no character can be mistaken for the negative star
      // tokens.
      tokens.push_back(static_cast<unsigned char>(pattern[i++]));
    }
  }
  const std::size_t n = tokens.size(), m = text.size();
  // ok[i][j]: tokens[i..] match text[j..]
  std::vector<std::vector<char>> ok(n + 1, std::vector<char>(m + 1, 0));
  // Used-up tokens match only used-up text; the rest of row n stays 0, so leftover text is a
  // mismatch.
  ok[n][m] = 1;
  // Both loops run backwards because a cell reads row i + 1 and also column j + 1 of its own row.
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m + 1; j-- > 0;) {
      const int t = tokens[i];
      if (t == kAnyStar) {
        ok[i][j] = ok[i + 1][j] || (j < m && ok[i][j + 1]);
      } else if (t == kStar) {
        ok[i][j] = ok[i + 1][j] || (j < m && text[j] != '/' && ok[i][j + 1]);
      } else {
        ok[i][j] = j < m && static_cast<unsigned char>(text[j]) == t && ok[i + 1][j + 1];
      }
    }
  }
  return ok[0][0];
}

AssetTable::AssetTable(std::span<const Asset> assets) : assets_(assets) {
  // The index holds pointers to the elements, so these must stay in place for as long as the table
  // is used.
  for (const auto& a : assets_) index_.emplace(a.path, &a);
}

const Asset* AssetTable::find(std::string_view path) const {
  auto it = index_.find(path);
  return it == index_.end() ? nullptr : it->second;
}

std::string AssetTable::resolve(std::string_view request_path, std::string_view page) const {
  while (page.starts_with('/')) page.remove_prefix(1);
  const std::string route_page = "/" + std::string(page.empty() ? "index.html" : page);
  // The query and fragment are cut before decoding, so an encoded `%3F` stays part of the path.
  request_path = request_path.substr(0, request_path.find_first_of("?#"));
  std::string path = percent_decode(request_path);
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  if (path == "/") return route_page;
  if (find(path)) return path;
  const auto slash = path.rfind('/');
  const std::string_view last = std::string_view(path).substr(slash + 1);
  // A last segment without a dot counts as a page route: `/settings/general` with no such asset
  // gives the page. A missing `/app.js` keeps its own path, so find() still returns null for it.
  if (last.find('.') == std::string_view::npos) return route_page;
  return path;
}

std::optional<std::string> decompress(const Asset& asset) {
  std::string out(asset.size, '\0');
  std::size_t decoded = asset.size;
  // Brotli wants a writable pointer even for an empty output.
  std::uint8_t empty = 0;
  auto* dst = asset.size ? reinterpret_cast<std::uint8_t*>(out.data()) : &empty;
  // `decoded` takes the buffer size in and the written size out. Data longer than asset.size fails
  // the call itself; shorter data is caught by the length comparison.
  const auto status = BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &decoded, dst);
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) return std::nullopt;
  return out;
}

std::string content_security_policy(const Context& ctx) {
  std::string csp = "default-src 'self'; script-src 'self'";
  for (const auto& s : ctx.script_sources) csp += " " + s;
  csp += "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:";
  for (const auto& s : ctx.image_sources) csp += " " + s;
  csp += "; font-src 'self' data:; media-src 'self' data: blob:; connect-src 'self'";
  for (const auto& o : ctx.connect_origins) csp += " " + o;
  // Left out, frames fall back to default-src; named, the program's own stay allowed.
  if (!ctx.frame_sources.empty()) {
    csp += "; frame-src 'self'";
    for (const auto& s : ctx.frame_sources) csp += " " + s;
  }
  csp += "; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";
  return csp;
}

// The longest matching prefix wins: with `/` and `/docs/`, the path `/docs/a` gets the second.
// Equal lengths keep the earlier entry, an empty prefix is skipped, and null means no match.
const PathPolicy* path_policy(const Context& ctx, std::string_view path) {
  const PathPolicy* best = nullptr;
  for (const auto& p : ctx.path_policies) {
    if (!p.prefix.empty() && path.starts_with(p.prefix) && (!best || p.prefix.size() > best->prefix.size())) best = &p;
  }
  return best;
}

std::string_view mime_type(std::string_view path) {
  struct Entry {
    std::string_view ext;
    std::string_view type;
  };
  static constexpr Entry kTypes[] = {
      {"html", "text/html"},    {"htm", "text/html"},         {"js", "text/javascript"},   {"mjs", "text/javascript"},
      {"css", "text/css"},      {"json", "application/json"}, {"map", "application/json"}, {"wasm", "application/wasm"},
      {"svg", "image/svg+xml"}, {"png", "image/png"},         {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},     {"webp", "image/webp"},       {"ico", "image/x-icon"},     {"woff", "font/woff"},
      {"woff2", "font/woff2"},  {"ttf", "font/ttf"},          {"otf", "font/otf"},         {"txt", "text/plain"},
      {"mp3", "audio/mpeg"},    {"wav", "audio/wav"},
  };
  const auto slash = path.rfind('/');
  // The dot is searched for after the last slash only, so `/v1.2/README` has no extension and gets
  // the default type. The extension is lowercased to fit the table, so `photo.JPG` is image/jpeg.
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext(name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& e : kTypes) {
    if (e.ext == ext) return e.type;
  }
  return "application/octet-stream";
}

}  // namespace shell
