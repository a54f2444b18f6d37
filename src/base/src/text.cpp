/*
 * Trims white space and converts between code points and UTF-8 at the byte level. The encoder and
 * the sequence checker are independent and keep no state.
 */
#include <base/text.h>

namespace base {
namespace {
// The C locale's white space, without asking the locale (this runs on every accelerator text).
constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
}  // namespace

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// `cp` must be a Unicode scalar value, as surrogates and values past U+10FFFF aren't checked.
// U+20AC takes the three-byte branch and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Gives the length of a valid sequence, or 0 with the size of the ill-formed part and whether the
// text ended too early. `i` must be below s.size().
Utf8Sequence utf8_sequence_at(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {1, 0, false};
  std::size_t need = 0;
  // The second byte's limits exclude overlong forms (after E0, F0), surrogates (ED) and values
  // past U+10FFFF (F4).
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) need = 1;
  else if (c == 0xE0) need = 2, lo = 0xA0;
  else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) need = 2;
  else if (c == 0xED) need = 2, hi = 0x9F;
  else if (c == 0xF0) need = 3, lo = 0x90;
  else if (c >= 0xF1 && c <= 0xF3) need = 3;
  else if (c == 0xF4) need = 3, hi = 0x8F;
  else return {0, 1, false};
  for (std::size_t k = 1; k <= need; ++k) {
    // A text ending in E2 82 gives {0, 2, true}, while E2 41 gives {0, 1, false}.
    if (i + k >= s.size()) return {0, s.size() - i, true};
    const auto t = static_cast<unsigned char>(s[i + k]);
    // Only the second byte has a narrower range; a byte out of range ends the subpart before it.
    if (t < (k == 1 ? lo : 0x80) || t > (k == 1 ? hi : 0xBF)) return {0, k, false};
  }
  return {need + 1, 0, false};
}
}  // namespace base
