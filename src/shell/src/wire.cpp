/*
 * Words the errors for JSON values of the wrong kind or content, and reads byte strings from JSON.
 * The error builders share `describe_json`, so a value is described the same way in each of them.
 */
#include <shell/wire.h>

#include <charconv>
#include <cmath>
#include <string>

namespace shell {
namespace {

// Floats are written the way the JSON reader shows them: shortest round-trip text, and always
// with a fractional part or exponent so that `1.0` does not read as an integer.
std::string float_text(double d) {
  // NaN and the infinities are handled before the suffix step below, which would otherwise turn
  // them into text such as "inf.0".
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  // Shortest round-trip text of a double is far below 64 characters, so `ec` needs no check.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, end);
  // 1.0 is written as "1" and becomes "1.0"; 1e30 is written as "1e+30" and stays as it is.
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

std::string describe_json(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    // Kept apart from the signed case because values above the signed 64-bit maximum would not
    // survive it.
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + float_text(v.get<double>()) + "`";
    // Dumping the string again adds the quotes and escapes.
    case Json::value_t::string: return "string " + Json(v.get<std::string>()).dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: break;
  }
  return "unknown value";
}

base::Error invalid_type(const Json& found, std::string_view expected) {
  return base::err("invalid type: ", describe_json(found), ", expected ", expected);
}

base::Error invalid_value(const Json& found, std::string_view expected) {
  return base::err("invalid value: ", describe_json(found), ", expected ", expected);
}

base::Error missing_field(std::string_view field) { return base::err("missing field `", field, "`"); }

// Takes binary JSON as it is, or an array item by item. The first bad item ends the read with its
// error, and an empty array gives empty bytes.
base::Result<Bytes> WireReader<Bytes>::read(const Json& v) {
  if (v.is_binary()) return Bytes(v.get_binary().begin(), v.get_binary().end());
  if (!v.is_array()) return invalid_type(v, "a sequence");
  Bytes out;
  out.reserve(v.size());
  for (const auto& item : v) {
    auto b = detail::read_integer<std::uint8_t>(item, "u8");
    if (!b) return b.error();
    out.push_back(*b);
  }
  return out;
}

// Checks only the outer kind, not the fields: an array given for a record named `Size` yields
// "invalid type: sequence, expected struct Size".
base::Result<void> expect_record(const Json& v, std::string_view record_name) {
  if (!v.is_object()) return invalid_type(v, std::string("struct ") + std::string(record_name));
  return {};
}

}  // namespace shell
