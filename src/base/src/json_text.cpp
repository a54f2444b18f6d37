#include <base/json_text.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace base {
namespace {
constexpr auto kDump = [](const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); };

// True when Json::dump would write `s` unchanged between its quotes: printable ASCII without
// '"' and '\\'. Checked eight bytes at a time so long texts (stored embeddings, file contents)
// skip the writer's per-code-point escaping.
bool needs_no_escape(std::string_view s) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  auto has_zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  std::size_t i = 0;
  const std::size_t n = s.size();
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    // Non-ASCII, a byte below 0x20 (exact once non-ASCII is excluded), '"' or '\\'.
    const std::uint64_t bad = (w & kHigh) | ((w - 0x20 * kOnes) & ~w & kHigh) | has_zero_byte(w ^ (0x22 * kOnes)) |
                              has_zero_byte(w ^ (0x5C * kOnes));
    if (bad != 0) return false;
  }
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
  }
  return true;
}

void append_plain(std::string& out, std::string_view s) {
  out.push_back('"');
  out += s;
  out.push_back('"');
}
}  // namespace

void append_json_number(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";  // as Json::dump writes NaN and infinities
    return;
  }
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  const std::string_view text(buf, static_cast<std::size_t>(end - buf));
  out += text;
  // Keep a float a float when read back, as Json::dump does ("1.0", not "1").
  if (text.find_first_of(".eE") == std::string_view::npos) out += ".0";
}

void append_json_string(std::string& out, std::string_view s) {
  if (needs_no_escape(s)) append_plain(out, s);
  else out += kDump(Json(std::string(s)));
}

void append_json_text(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::number_float: append_json_number(out, v.get<double>()); return;
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& item : v) {
        if (!first) out.push_back(',');
        first = false;
        append_json_text(out, item);
      }
      out.push_back(']');
      return;
    }
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out.push_back(',');
        first = false;
        append_json_string(out, it.key());
        out.push_back(':');
        append_json_text(out, it.value());
      }
      out.push_back('}');
      return;
    }
    case Json::value_t::string: append_json_string(out, v.get_ref<const std::string&>()); return;
    case Json::value_t::binary: {
      // Bytes a page sent: written as the array of numbers a page can read.
      out.push_back('[');
      bool first = true;
      for (const std::uint8_t b : v.get_binary()) {
        if (!first) out.push_back(',');
        first = false;
        out += std::to_string(b);
      }
      out.push_back(']');
      return;
    }
    default: out += kDump(v); return;
  }
}

std::string json_text(const Json& value) {
  std::string out;
  append_json_text(out, value);
  return out;
}

}  // namespace base
