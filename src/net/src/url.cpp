/*
 * Turns URL text into a Url and writes a Url back as one canonical string. parse_url decodes the
 * text to code points and runs a state machine over them, filling scheme, credentials, host, port,
 * path, query and fragment. Hosts branch into bracketed IPv6, dotted or numeric IPv4, domain names
 * and opaque hosts, and each branch returns already normalized text. Components are
 * percent-encoded while parsing, so Url::serialize only joins them with their delimiters. Failure
 * travels up as nullopt from any depth; text without a scheme also fails, because there is no base
 * URL to resolve it against.
 */
#include <net/url.h>

#include <base/text.h>

#include <idn2.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>

namespace net {

namespace {

using CodePoints = std::u32string;
// Lies above U+10FFFF, so decode_utf8 can't produce it. The ASCII tests all return false for it,
// which lets the parsers classify the end of input like an ordinary character.
constexpr char32_t kEof = 0xFFFFFFFF;

// ---------------------------------------------------------------------------------------------
// Code points and UTF-8.

CodePoints decode_utf8(std::string_view s) {
  CodePoints out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    // n is the number of continuation bytes and min the smallest code point that needs that
    // length. n stays 0 for stray continuation bytes and for C0, C1 and F5 to FF, which are never
    // valid lead bytes.
    int n = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) n = 1, cp = b0 & 0x1F, min = 0x80;
    else if (b0 >= 0xE0 && b0 <= 0xEF) n = 2, cp = b0 & 0x0F, min = 0x800;
    else if (b0 >= 0xF0 && b0 <= 0xF4) n = 3, cp = b0 & 0x07, min = 0x10000;
    bool ok = n > 0;
    for (int k = 1; ok && k <= n; ++k) {
      if (i + k >= s.size()) {
        ok = false;
        break;
      }
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses overlong forms, values past U+10FFFF and surrogates. E0 80 80 has the right shape
    // but decodes to 0, below its min of 0x800.
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(n) + 1;
  }
  return out;
}

std::string to_utf8(const CodePoints& cps) {
  std::string out;
  for (char32_t c : cps) base::append_utf8(out, c);
  return out;
}

bool ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool ascii_hex(char32_t c) { return ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool ascii_alnum(char32_t c) { return ascii_alpha(c) || ascii_digit(c); }
char32_t ascii_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
// Requires a character that passed ascii_hex; anything else gives a meaningless number.
int hex_value(char32_t c) {
  if (ascii_digit(c)) return static_cast<int>(c - '0');
  return static_cast<int>(ascii_lower(c) - 'a' + 10);
}

// ---------------------------------------------------------------------------------------------
// Percent-encoding.

enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

// Tells whether c must be escaped in the given component. The query, path and userinfo sets each
// extend the one before, while fragment stands apart: it escapes the backtick but not '#'. '%' is
// in no set, so escapes already present in the input pass through instead of being encoded twice.
bool in_set(char32_t c, EncodeSet set) {
  if (c <= 0x1F || c > 0x7E) return true;
  if (set == EncodeSet::c0_control) return false;
  if (set == EncodeSet::fragment) return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
  const bool query = c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
  if (set == EncodeSet::query) return query;
  if (set == EncodeSet::special_query) return query || c == '\'';
  const bool path = query || c == '?' || c == '`' || c == '{' || c == '}';
  if (set == EncodeSet::path) return path;
  return path || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= ']') || c == '|';
}

void percent_encode(std::string& out, char32_t c, EncodeSet set) {
  if (!in_set(c, set)) {
    // The narrowing loses nothing, since characters outside every set lie between 0x20 and 0x7E.
    out.push_back(static_cast<char>(c));
    return;
  }
  std::string bytes;
  // Escapes are made per UTF-8 byte, not per code point: U+00E9 is the bytes C3 A9 and becomes
  // "%C3%A9".
  base::append_utf8(bytes, c);
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char b : bytes) {
    out.push_back('%');
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
}

std::string percent_encode_all(const CodePoints& s, EncodeSet set) {
  std::string out;
  for (char32_t c : s) percent_encode(out, c, set);
  return out;
}

// A '%' not followed by two hex digits is copied as it stands, so malformed escapes don't cause
// failure. The result is raw bytes and need not be valid UTF-8.
std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && ascii_hex(static_cast<unsigned char>(s[i + 1])) &&
        ascii_hex(static_cast<unsigned char>(s[i + 2]))) {
      out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(s[i + 1])) * 16 +
                                      hex_value(static_cast<unsigned char>(s[i + 2]))));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Hosts.

bool forbidden_host(char32_t c) {
  switch (c) {
    case 0x00:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|': return true;
    default: return false;
  }
}

// Stricter than forbidden_host because it is applied after percent-decoding, when a remaining '%'
// can no longer be the start of an escape.
bool forbidden_domain(char32_t c) { return forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F; }

// Takes the text between the brackets and returns the shortened, lower-case address with the
// brackets put back. piece is the next of the eight 16-bit slots to fill, and compress is the slot
// following "::", or -1 while none has been seen.
std::optional<std::string> parse_ipv6(const CodePoints& input) {
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  // Reading past the end gives kEof, so the lookahead below needs no bounds checks of its own.
  auto at = [&](std::size_t i) -> char32_t { return i < input.size() ? input[i] : kEof; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != kEof) {
    // Must come before any write in this round, as piece is used to index the eight-element array.
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      // The "::" itself takes up one zero slot, so it stands for at least one piece. A second "::"
      // is refused above because the split of zeros between the two would be ambiguous.
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && ascii_hex(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read as hex were really the first decimal number of an embedded IPv4
      // address, so they are read again from their start.
      p -= static_cast<std::size_t>(length);
      // The IPv4 tail fills two slots, so at least two must be left.
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != kEof) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) ++p;
          else return std::nullopt;
        }
        if (!ascii_digit(at(p))) return std::nullopt;
        while (ascii_digit(at(p))) {
          const int number = static_cast<int>(at(p) - '0');
          if (ipv4_piece == -1) ipv4_piece = number;
          else if (ipv4_piece == 0) return std::nullopt;
          else ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single trailing colon, as in "1:", is an error; for "1::" the next character is the
      // second colon and the loop goes on.
      if (at(p) == kEof) return std::nullopt;
    } else if (at(p) != kEof) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    // Moves the pieces read after "::" to the end and leaves zeros in the gap. For "1::8", piece
    // is 3 and compress is 2, so one swap exchanges slots 2 and 7, giving 1:0:0:0:0:0:0:8.
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  // The first longest run of two or more zero pieces is written as "::".
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) best = i, best_len = j - i;
    i = j;
  }
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (i == best) {
      // A piece written earlier has already left its colon, so one more completes "::"; only a run
      // at the very start has to write both.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    char buf[8];
    auto r = std::to_chars(buf, buf + sizeof buf, address[i], 16);
    out.append(buf, r.ptr);
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// An IPv4 number: decimal, "0x" hexadecimal or "0" octal. nullopt on failure.
std::optional<std::uint64_t> ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  // A bare "0x" counts as zero. A lone "0" doesn't get here, because the octal prefix is only
  // removed when more characters follow.
  if (s.empty()) return 0;
  std::uint64_t value = 0;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    int d;
    if (radix == 16 && ascii_hex(c)) d = hex_value(c);
    else if (radix == 10 && ascii_digit(c)) d = c - '0';
    else if (radix == 8 && c >= '0' && c <= '7') d = c - '0';
    else return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
    // Capping also keeps the next multiplication within 64 bits, however many digits follow, while
    // the value stays above every limit in parse_ipv4.
    if (value > (std::uint64_t{1} << 40)) value = std::uint64_t{1} << 40;  // far past any valid value
  }
  return value;
}

// Always returns at least one part, so callers may use back() at once. The views point into the
// argument's characters and must not outlive them.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// Decides whether a domain must be read as IPv4, ignoring one trailing dot. Once this returns true
// there is no way back to a domain name: "example.0x1f" ends in a number, and parse_ipv4 then
// refuses it because of "example".
bool ends_in_a_number(std::string_view s) {
  auto parts = split_dots(s);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
  return ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view s) {
  auto parts = split_dots(s);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last number fills all the bytes the earlier ones leave over. With three parts the limit is
  // 1 << 16, so "192.168.257" is valid and becomes 192.168.1.1.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((ipv4 >> (8 * i)) & 255);
    if (i) out.push_back('.');
  }
  return out;
}

// RFC 3492: whether `label` (without "xn--") decodes to a non-empty string of code points.
bool punycode_decodes(std::string_view label) {
  constexpr std::uint32_t base = 36, tmin = 1, tmax = 26, skew = 38, damp = 700, maxint = 0x7FFFFFFF;
  // Computes the bias for the next delta from the size of the last one. The first delta is damped
  // much more strongly, as it also spans the jump from code point 128 to the script in use.
  auto adapt = [&](std::uint32_t delta, std::uint32_t points, bool first) {
    delta = first ? delta / damp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((base - tmin) * tmax) / 2) {
      delta /= base - tmin;
      k += base;
    }
    return k + (base - tmin + 1) * delta / (delta + skew);
  };
  const auto dash = label.rfind('-');
  // Everything before the last dash is literal text, one code point per character. The encoded
  // deltas start after that dash, or at the beginning if there is none.
  std::uint32_t out = dash == std::string_view::npos ? 0 : static_cast<std::uint32_t>(dash);
  std::size_t in = dash == std::string_view::npos ? 0 : dash + 1;
  std::uint32_t n = 128, i = 0, bias = 72;
  while (in < label.size()) {
    const std::uint32_t old_i = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = base;; k += base) {
      if (in >= label.size()) return false;
      const auto c = static_cast<unsigned char>(label[in++]);
      std::uint32_t digit;
      if (c >= 'a' && c <= 'z') digit = c - 'a';
      else if (c >= 'A' && c <= 'Z') digit = c - 'A';
      else if (c >= '0' && c <= '9') digit = c - '0' + 26;
      else return false;
      // Tested by division before the addition, so i cannot exceed maxint and wrap. The check on w
      // below guards the multiplication in the same way.
      if (digit > (maxint - i) / w) return false;
      i += digit * w;
      const std::uint32_t t = k <= bias ? tmin : (k >= bias + tmax ? tmax : k - bias);
      // A digit below the threshold t is the last one of its delta.
      if (digit < t) break;
      if (w > maxint / (base - t)) return false;
      w *= base - t;
    }
    ++out;
    bias = adapt(i - old_i, out, old_i == 0);
    if (i / out > maxint - n) return false;
    // i combines the code point step and the insert position. For "mnchen-3ya", i is 869 and out
    // is 7: 869 / 7 = 124 gives n = 252 (U+00FC), and the remainder 1 places it after the "m".
    n += i / out;
    i %= out;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return false;
    // Steps past the inserted position, since the next delta is counted from there.
    ++i;
  }
  return out > 0;
}

std::optional<std::string> domain_to_ascii(const std::string& domain) {
  const bool ascii = std::all_of(domain.begin(), domain.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    // ASCII maps to its lower case; an "xn--" label must hold valid Punycode.
    std::string lowered = domain;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    for (auto label : split_dots(lowered)) {
      if (label.rfind("xn--", 0) == 0 && !punycode_decodes(label.substr(4))) return std::nullopt;
    }
    return lowered;
  }
  // Unicode labels go through IDNA in libidn2: UTS #46 mapping, non-transitional (as browsers
  // map "ß"), then IDNA2008's rules, which are stricter than browsers for symbols such as "☃".
  char* out = nullptr;
  const int rc = idn2_to_ascii_8z(domain.c_str(), &out, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
  if (rc != IDN2_OK || !out) {
    if (out) idn2_free(out);
    return std::nullopt;
  }
  // libidn2 allocated the buffer, so it is copied into the string before idn2_free releases it.
  std::string result = out;
  idn2_free(out);
  if (result.empty()) return std::nullopt;
  return result;
}

// not_special selects opaque handling: such hosts are only checked and escaped, with no decoding,
// lower-casing or IPv4 reading.
std::optional<std::string> parse_host(const CodePoints& input, bool not_special) {
  if (!input.empty() && input.front() == '[') {
    // A lone "[" fails here as well, so the range below always has both brackets to strip.
    if (input.back() != ']') return std::nullopt;
    return parse_ipv6(CodePoints(input.begin() + 1, input.end() - 1));
  }
  if (not_special) {
    if (std::any_of(input.begin(), input.end(), forbidden_host)) return std::nullopt;
    return percent_encode_all(input, EncodeSet::c0_control);
  }
  // Percent-decoded, then read as UTF-8 (invalid bytes become U+FFFD, which IDNA refuses).
  const std::string decoded = percent_decode(to_utf8(input));
  const std::string domain = to_utf8(decode_utf8(decoded));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  const CodePoints cps = decode_utf8(*ascii);
  // Checked on the final ASCII form because decoding can bring delimiters back: "a%2Fb" turns into
  // "a/b" and is refused here.
  if (std::any_of(cps.begin(), cps.end(), forbidden_domain)) return std::nullopt;
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

// ---------------------------------------------------------------------------------------------
// Schemes and paths.

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// Special schemes treat backslash as a slash, have their hosts read as domains and always get a
// path. Apart from "file" they also require a non-empty host.
bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

bool windows_drive_letter(std::string_view s) {
  return s.size() == 2 && ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}
bool normalized_drive_letter(std::string_view s) { return windows_drive_letter(s) && s[1] == ':'; }

bool single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
// Escaped dots count too, in either case. They reach this point still escaped because
// percent_encode leaves '%' alone.
bool double_dot(std::string_view s) {
  std::string l(s);
  std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 && normalized_drive_letter(url.path[0])) return;
  if (!url.path.empty()) url.path.pop_back();
}

// States of the loop in parse_url, named for the part of the URL expected next. A state that only
// finds out where its part ends steps back so that its successor sees the same character.
enum class State {
  scheme_start,
  scheme,
  no_scheme,
  special_authority_slashes,
  special_authority_ignore_slashes,
  path_or_authority,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

}  // namespace

bool Url::special() const { return is_special(scheme); }

std::string Url::serialize() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  }
  if (opaque_path) {
    out += *opaque_path;
  } else {
    // Without a host, a path starting with an empty segment would begin with "//" and be read back
    // as a host. The "/." prevents that: "a:/.//b" keeps the segments "" and "b" and serializes to
    // itself.
    if (!host && path.size() > 1 && path[0].empty()) out += "/.";
    for (const auto& segment : path) out += "/" + segment;
  }
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::optional<Url> parse_url(std::string_view text) {
  CodePoints input = decode_utf8(text);
  // Leading and trailing C0 controls and spaces go, then every tab and newline.
  std::size_t b = 0, e = input.size();
  while (b < e && input[b] <= 0x20) ++b;
  while (e > b && input[e - 1] <= 0x20) --e;
  input = input.substr(b, e - b);
  std::erase_if(input, [](char32_t c) { return c == 0x09 || c == 0x0A || c == 0x0D; });

  Url url;
  State state = State::scheme_start;
  CodePoints buffer;
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  // Signed, because p drops to -1 when a state steps back from, or restarts at, the first
  // character; the loop's ++p then brings it to 0.
  const auto n = static_cast<std::ptrdiff_t>(input.size());
  auto remaining_starts_with = [&](std::ptrdiff_t p, char32_t c) { return p + 1 < n && input[p + 1] == c; };

  for (std::ptrdiff_t p = 0;; ++p) {
    const char32_t c = p < n ? input[static_cast<std::size_t>(p)] : kEof;
    switch (state) {
      case State::scheme_start:
        if (ascii_alpha(c)) {
          buffer.push_back(ascii_lower(c));
          state = State::scheme;
        } else {
          state = State::no_scheme;
          --p;
        }
        break;
      case State::scheme:
        if (ascii_alnum(c) || c == '+' || c == '-' || c == '.') {
          buffer.push_back(ascii_lower(c));
        } else if (c == ':') {
          url.scheme = to_utf8(buffer);
          buffer.clear();
          if (url.scheme == "file") {
            state = State::file;
          } else if (url.special()) {
            state = State::special_authority_slashes;
          } else if (remaining_starts_with(p, '/')) {
            state = State::path_or_authority;
            ++p;
          } else {
            // With no slash after the colon, as in "mailto:x", the rest is one opaque string and
            // path stays empty.
            url.opaque_path = "";
            state = State::opaque_path;
          }
        } else {
          buffer.clear();
          state = State::no_scheme;
          p = -1;
        }
        break;
      case State::no_scheme: return std::nullopt;  // relative, and there is no base
      case State::special_authority_slashes:
        if (c == '/' && remaining_starts_with(p, '/')) {
          state = State::special_authority_ignore_slashes;
          ++p;
        } else {
          state = State::special_authority_ignore_slashes;
          --p;
        }
        break;
      case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state = State::authority;
          --p;
        }
        break;
      case State::path_or_authority:
        if (c == '/') {
          state = State::authority;
        } else {
          state = State::path;
          --p;
        }
        break;
      case State::authority:
        if (c == '@') {
          if (at_sign_seen) buffer.insert(0, U"%40");
          at_sign_seen = true;
          for (char32_t cp : buffer) {
            // Only the first colon separates name from password. The flag outlives this loop, so
            // later colons, even after another '@', go to the password as "%3A".
            if (cp == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            percent_encode(password_token_seen ? url.password : url.username, cp, EncodeSet::userinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return std::nullopt;
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::host;
        } else {
          buffer.push_back(c);
        }
        break;
      case State::host:
        // Colons inside brackets belong to an IPv6 address and don't start a port.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return std::nullopt;
          auto host = parse_host(buffer, !url.special());
          if (!host) return std::nullopt;
          url.host = std::move(*host);
          buffer.clear();
          state = State::port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          --p;
          if (url.special() && buffer.empty()) return std::nullopt;
          auto host = parse_host(buffer, !url.special());
          if (!host) return std::nullopt;
          url.host = std::move(*host);
          buffer.clear();
          state = State::path_start;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer.push_back(c);
        }
        break;
      case State::port:
        if (ascii_digit(c)) {
          buffer.push_back(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          if (!buffer.empty()) {
            std::uint64_t port = 0;
            for (char32_t d : buffer) {
              port = port * 10 + (d - '0');
              // Checking after each digit keeps the value small however long the text is, while
              // leading zeros remain allowed.
              if (port > 65535) return std::nullopt;
            }
            const auto dflt = default_port(url.scheme);
            if (dflt && *dflt == port) url.port.reset();
            else url.port = static_cast<std::uint16_t>(port);
            buffer.clear();
          }
          state = State::path_start;
          --p;
        } else {
          return std::nullopt;
        }
        break;
      case State::file:
        url.scheme = "file";
        url.host = "";
        if (c == '/' || c == '\\') {
          state = State::file_slash;
        } else {
          state = State::path;
          --p;
        }
        break;
      case State::file_slash:
        if (c == '/' || c == '\\') {
          state = State::file_host;
        } else {
          state = State::path;
          --p;
        }
        break;
      case State::file_host:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          const std::string text = to_utf8(buffer);
          if (windows_drive_letter(text)) {
            // The drive letter stays in the buffer and becomes the first path segment.
            state = State::path;
          } else if (buffer.empty()) {
            url.host = "";
            state = State::path_start;
          } else {
            auto host = parse_host(buffer, !url.special());
            if (!host) return std::nullopt;
            // For file URLs "localhost" and no host mean the same, so both are stored as the empty
            // host. The comparison follows parse_host, which has already lower-cased the name.
            if (*host == "localhost") host = "";
            url.host = std::move(*host);
            buffer.clear();
            state = State::path_start;
          }
        } else {
          buffer.push_back(c);
        }
        break;
      case State::path_start:
        if (url.special()) {
          state = State::path;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.query = "";
          state = State::query;
        } else if (c == '#') {
          url.fragment = "";
          state = State::fragment;
        } else if (c != kEof) {
          state = State::path;
          if (c != '/') --p;
        }
        break;
      case State::path: {
        const bool slash = c == '/' || (url.special() && c == '\\');
        if (c == kEof || slash || c == '?' || c == '#') {
          // The buffer holds percent-encoded text here (ASCII only).
          std::string segment;
          for (char32_t cp : buffer) segment.push_back(static_cast<char>(cp));
          if (double_dot(segment)) {
            shorten_path(url);
            // When the dots end the path, an empty segment keeps the trailing slash: "/a/b/.."
            // becomes "/a/". If a slash follows, the next segment supplies what comes after it.
            if (!slash) url.path.emplace_back();
          } else if (single_dot(segment) && !slash) {
            url.path.emplace_back();
          } else if (!single_dot(segment)) {
            // '|' is not escaped in paths, so "C|" arrives here unchanged and is normalized to
            // "C:". Only the first segment can be a drive, and shorten_path recognizes only the
            // colon form.
            if (url.scheme == "file" && url.path.empty() && windows_drive_letter(segment)) segment[1] = ':';
            url.path.push_back(std::move(segment));
          }
          buffer.clear();
          if (c == '?') {
            url.query = "";
            state = State::query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::fragment;
          }
        } else {
          std::string encoded;
          percent_encode(encoded, c, EncodeSet::path);
          for (char ch : encoded) buffer.push_back(static_cast<unsigned char>(ch));
        }
        break;
      }
      case State::opaque_path:
        if (c == '?') {
          url.query = "";
          state = State::query;
        } else if (c == '#') {
          url.fragment = "";
          state = State::fragment;
        } else if (c != kEof) {
          // The narrowest set applies, so spaces and quotes inside the opaque part stay as
          // written.
          percent_encode(*url.opaque_path, c, EncodeSet::c0_control);
        }
        break;
      case State::query:
        if (c == '#' || c == kEof) {
          *url.query += percent_encode_all(buffer, url.special() ? EncodeSet::special_query : EncodeSet::query);
          buffer.clear();
          if (c == '#') {
            url.fragment = "";
            state = State::fragment;
          }
        } else {
          // Kept raw until the query ends, then encoded in one pass; an apostrophe is escaped only
          // for special schemes.
          buffer.push_back(c);
        }
        break;
      case State::fragment:
        if (c != kEof) percent_encode(*url.fragment, c, EncodeSet::fragment);
        break;
    }
    // Past the end: done (a state that stepped back at the end sees the end once more).
    if (p >= n) break;
  }
  return url;
}

std::optional<std::string> canonical_url(std::string_view input) {
  auto url = parse_url(input);
  if (!url) return std::nullopt;
  return url->serialize();
}

}  // namespace net
