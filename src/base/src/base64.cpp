/*
 * Converts bytes to padded standard Base64 and back. Encoding looks up two characters per 12 bits
 * in a table built at compile time, in steps of six bytes on little-endian machines, then three,
 * then the one or two left over. Decoding uses a reverse table and gives nullopt for malformed
 * text, not a partial result.
 */
#include <base/base64.h>

#include <array>
#include <bit>
#include <cstring>

namespace base {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a character to its 6-bit value; -1 marks those outside the alphabet, '=' included, so the
// decoder must deal with padding before the look-up.
constexpr std::array<std::int8_t, 256> make_reverse() {
  std::array<std::int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr auto kReverse = make_reverse();

// Two output characters per table look-up: speech segments and screenshots run to megabytes,
// and every one is encoded.
struct Pairs {
  char pair[4096][2];
};
constexpr Pairs make_pairs() {
  Pairs t{};
  for (int i = 0; i < 4096; ++i) {
    t.pair[i][0] = kAlphabet[i >> 6];
    t.pair[i][1] = kAlphabet[i & 63];
  }
  return t;
}
constexpr Pairs kPairs = make_pairs();
}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  base64_append(out, bytes);
  return out;
}

void base64_append(std::string& out, std::span<const std::uint8_t> bytes) {
  const std::size_t at = out.size();
  // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
  // Filling with '=' puts the padding there in advance.
  out.resize(at + (bytes.size() + 2) / 3 * 4, '=');
  char* p = out.data() + at;
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Six bytes to eight characters per step, read as one big-endian word.
    for (; i + 8 <= bytes.size(); i += 6, p += 8) {
      // Eight bytes are loaded though six are used, hence the i + 8 bound. After the swap the
      // shifts by 52, 40, 28 and 16 pick out the top 48 bits; the low 16 are read again later.
      std::uint64_t v;
      std::memcpy(&v, bytes.data() + i, sizeof v);
      v = __builtin_bswap64(v);
      std::uint16_t q[4];
      std::memcpy(&q[0], kPairs.pair[v >> 52], 2);
      std::memcpy(&q[1], kPairs.pair[(v >> 40) & 0xfff], 2);
      std::memcpy(&q[2], kPairs.pair[(v >> 28) & 0xfff], 2);
      std::memcpy(&q[3], kPairs.pair[(v >> 16) & 0xfff], 2);
      std::memcpy(p, q, sizeof q);
    }
  }
  for (; i + 3 <= bytes.size(); i += 3, p += 4) {
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    std::memcpy(p, kPairs.pair[n >> 12], 2);
    std::memcpy(p + 2, kPairs.pair[n & 0xfff], 2);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // A single byte 0x4D gives n = 0x4D0000 and the indices 19 and 16, so "TQ" goes before the two
    // '=' already in place.
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (rest == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0u);
    p[0] = kAlphabet[(n >> 18) & 63];
    p[1] = kAlphabet[(n >> 12) & 63];
    if (rest == 2) p[2] = kAlphabet[(n >> 6) & 63];
  }
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t pad = 0;
  if (!text.empty() && text.back() == '=') pad = (text[text.size() - 2] == '=') ? 2 : 1;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::uint32_t n = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const char c = text[i + j];
      std::int8_t v;
      if (c == '=') {
        // Padding only in the last group's final positions.
        if (!last || j < 4 - pad) return std::nullopt;
        v = 0;
      } else {
        v = kReverse[static_cast<unsigned char>(c)];
        if (v < 0) return std::nullopt;
      }
      n = (n << 6) | static_cast<std::uint32_t>(v);
    }
    // For "TQ==" n is 0x4D0000 and pad is 2, so only the first byte, 0x4D, is kept.
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (!last || pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
    if (!last || pad < 1) out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

}  // namespace base
