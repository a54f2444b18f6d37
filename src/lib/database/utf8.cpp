/*
 * Checks UTF-8 and repairs it. Both public functions alternate between skipping ASCII in bulk and
 * measuring one multi-byte sequence with `sequence_length`; the check stops at the first invalid
 * one, while the repair writes U+FFFD for it and goes on at `bad_end`.
 */
#include <tavelin/database/utf8.h>

#include <cstdint>
#include <cstring>

namespace tavelin {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid sequence starting at `i`, or 0 when it is invalid; `bad_end` then gets
// the end of the maximal invalid subpart (at least i + 1).
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& bad_end) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // `need` counts the continuation bytes; `lo` and `hi` bound only the first of them, where
  // overlong forms, surrogates and values above U+10FFFF show. ED A0 80 fails, for example,
  // because A0 exceeds 9F.
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 == 0xE0) {
    need = 2, lo = 0xA0;
  } else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) {
    need = 2;
  } else if (b0 == 0xED) {
    need = 2, hi = 0x9F;
  } else if (b0 == 0xF0) {
    need = 3, lo = 0x90;
  } else if (b0 >= 0xF1 && b0 <= 0xF3) {
    need = 3;
  } else if (b0 == 0xF4) {
    need = 3, hi = 0x8F;
  } else {
    bad_end = i + 1;
    return 0;
  }
  std::size_t j = i + 1;
  for (std::size_t k = 0; k < need; ++k, ++j) {
    if (j >= s.size()) {
      bad_end = j;
      return 0;
    }
    const auto b = static_cast<unsigned char>(s[j]);
    const unsigned char l = k == 0 ? lo : 0x80;
    const unsigned char h = k == 0 ? hi : 0xBF;
    if (b < l || b > h) {
      // The offending byte is left out, as it may start a character itself: for E2 82 41, `j` is
      // 2, so two bytes become one U+FFFD and the 41 stays "A".
      bad_end = j;
      return 0;
    }
  }
  return need + 1;
}

// Skips a run of ASCII bytes, eight at a time where possible.
std::size_t skip_ascii(std::string_view s, std::size_t i) {
  while (i + 8 <= s.size()) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    // The mask tests the top bit of all eight bytes, so byte order does not matter; the loop below
    // finds the exact position.
    if ((word & 0x8080808080808080ULL) != 0) break;
    i += 8;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while ((i = skip_ascii(s, i)) < s.size()) {
    std::size_t bad_end = 0;
    std::size_t n = sequence_length(s, i, bad_end);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t ascii_end = skip_ascii(s, i);
    out.append(s.substr(i, ascii_end - i));
    i = ascii_end;
    if (i >= s.size()) break;
    std::size_t bad_end = 0;
    std::size_t n = sequence_length(s, i, bad_end);
    if (n == 0) {
      out.append(kReplacement);
      i = bad_end;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace tavelin
