/*
 * Checks text for valid UTF-8 and repairs invalid text, by hopping over ASCII runs and asking
 * base::utf8_sequence_at about whatever stands between them.
 */
#include <tavelin/database/utf8.h>

#include <base/text.h>

#include <cstdint>
#include <cstring>

namespace tavelin {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Skips a run of ASCII bytes, eight at a time where possible.
std::size_t skip_ascii(std::string_view s, std::size_t i) {
  while (i + 8 <= s.size()) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    // The mask tests the top bit of all eight bytes at once, whatever the byte order. The loop
    // below then finds the exact byte.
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
    const std::size_t n = base::utf8_sequence_at(s, i).length;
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
    const base::Utf8Sequence seq = base::utf8_sequence_at(s, i);
    if (seq.length == 0) {
      out.append(kReplacement);
      // Steps over the ill-formed bytes that this one replacement stands for, then decoding
      // resumes.
      i += seq.ill;
    } else {
      out.append(s.substr(i, seq.length));
      i += seq.length;
    }
  }
  return out;
}

}  // namespace tavelin
