#pragma once
// Small text helpers shared by every layer.
#include <cstddef>
#include <string>
#include <string_view>

namespace base {
// `s` without leading and trailing white space (space, tab, line breaks, form feed, vertical tab).
std::string_view trim(std::string_view s);

// Appends the UTF-8 encoding of the code point `cp` to `out` (the caller passes a valid scalar value).
void append_utf8(std::string& out, char32_t cp);

// What starts at byte `i` of UTF-8 text (i < s.size()): `length` is the size of the well-formed
// sequence there (1 for ASCII), or 0 when the bytes are ill-formed. Then `ill` is the size of the
// maximal ill-formed subpart (the bytes one U+FFFD stands for), and `truncated` says the text ends
// inside a sequence that was well-formed so far (`ill` then reaches the end).
struct Utf8Sequence {
  std::size_t length;
  std::size_t ill;
  bool truncated;
};
Utf8Sequence utf8_sequence_at(std::string_view s, std::size_t i);
}  // namespace base
