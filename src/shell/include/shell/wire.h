#pragma once
// Reading command arguments from JSON with strict types and the JSON reader's error texts
// ("invalid type: string \"x\", expected u32", "missing field `hop_size`").
// Records implement `shell::WireReader<T>::read`; use `read_field` inside it for each field.
#include <base/json.h>
#include <base/result.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace shell {

using base::Json;
using Bytes = std::vector<std::uint8_t>;

// Describes a JSON value the way the reader names what it found: `string "x"`, `integer `5``,
// `floating point `1.5``, `boolean `true``, `null`, `map`, `sequence`.
std::string describe_json(const Json& v);
base::Error invalid_type(const Json& found, std::string_view expected);
base::Error invalid_value(const Json& found, std::string_view expected);
base::Error missing_field(std::string_view field);

template <class T, class Enable = void>
struct WireReader;  // specialise for records
template <class T>
base::Result<T> take_wire(Json& v);

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
inline constexpr bool is_optional_v = is_optional<T>::value;

namespace detail {
template <class I>
base::Result<I> read_integer(const Json& v, std::string_view name) {
  if (v.is_number_integer()) {
    if (v.is_number_unsigned()) {
      auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return invalid_value(v, name);
      return static_cast<I>(u);
    }
    auto s = v.get<std::int64_t>();
    if (s < static_cast<std::int64_t>(std::numeric_limits<I>::min()) ||
        (s > 0 && static_cast<std::uint64_t>(s) > static_cast<std::uint64_t>(std::numeric_limits<I>::max())))
      return invalid_value(v, name);
    return static_cast<I>(s);
  }
  return invalid_type(v, name);
}
}  // namespace detail

template <>
struct WireReader<std::string> {
  static base::Result<std::string> read(const Json& v) {
    if (!v.is_string()) return invalid_type(v, "a string");
    return v.get<std::string>();
  }
  static base::Result<std::string> take(Json& v) {
    if (!v.is_string()) return invalid_type(v, "a string");
    return std::move(v.get_ref<std::string&>());
  }
};
template <>
struct WireReader<bool> {
  static base::Result<bool> read(const Json& v) {
    if (!v.is_boolean()) return invalid_type(v, "a boolean");
    return v.get<bool>();
  }
};
template <>
struct WireReader<std::uint8_t> {
  static base::Result<std::uint8_t> read(const Json& v) { return detail::read_integer<std::uint8_t>(v, "u8"); }
};
template <>
struct WireReader<std::uint32_t> {
  static base::Result<std::uint32_t> read(const Json& v) { return detail::read_integer<std::uint32_t>(v, "u32"); }
};
template <>
struct WireReader<std::int32_t> {
  static base::Result<std::int32_t> read(const Json& v) { return detail::read_integer<std::int32_t>(v, "i32"); }
};
template <>
struct WireReader<std::uint64_t> {
  static base::Result<std::uint64_t> read(const Json& v) { return detail::read_integer<std::uint64_t>(v, "usize"); }
};
template <>
struct WireReader<std::int64_t> {
  static base::Result<std::int64_t> read(const Json& v) { return detail::read_integer<std::int64_t>(v, "i64"); }
};
// Floats accept any JSON number (integers included), as the JSON reader does.
template <>
struct WireReader<float> {
  static base::Result<float> read(const Json& v) {
    if (!v.is_number()) return invalid_type(v, "f32");
    return v.get<float>();
  }
};
template <>
struct WireReader<double> {
  static base::Result<double> read(const Json& v) {
    if (!v.is_number()) return invalid_type(v, "f64");
    return v.get<double>();
  }
};
template <>
struct WireReader<Json> {
  static base::Result<Json> read(const Json& v) { return v; }
  static base::Result<Json> take(Json& v) { return std::move(v); }
};
template <class T>
struct WireReader<std::optional<T>> {
  static base::Result<std::optional<T>> read(const Json& v) {
    if (v.is_null()) return std::optional<T>{};
    auto r = WireReader<T>::read(v);
    if (!r) return r.error();
    return std::optional<T>(std::move(r).value());
  }
  static base::Result<std::optional<T>> take(Json& v) {
    if (v.is_null()) return std::optional<T>{};
    auto r = take_wire<T>(v);
    if (!r) return r.error();
    return std::optional<T>(std::move(r).value());
  }
};
// Bytes: what a page passed as a Uint8Array or an ArrayBuffer (a binary value, see
// shell/bridge_call.h), or a plain array of numbers 0-255.
template <>
struct WireReader<Bytes> {
  static base::Result<Bytes> read(const Json& v);
  static base::Result<Bytes> take(Json& v) {
    if (v.is_binary()) return std::move(static_cast<Bytes&>(v.get_binary()));
    return read(v);
  }
};
template <class T>
struct WireReader<std::vector<T>> {
  static base::Result<std::vector<T>> read(const Json& v) {
    if (!v.is_array()) return invalid_type(v, "a sequence");
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& item : v) {
      auto r = WireReader<T>::read(item);
      if (!r) return r.error();
      out.push_back(std::move(r).value());
    }
    return out;
  }
};
template <class V>
struct WireReader<std::map<std::string, V>> {
  static base::Result<std::map<std::string, V>> read(const Json& v) {
    if (!v.is_object()) return invalid_type(v, "a map");
    std::map<std::string, V> out;
    for (auto it = v.begin(); it != v.end(); ++it) {
      auto r = WireReader<V>::read(it.value());
      if (!r) return r.error();
      out.emplace(it.key(), std::move(r).value());
    }
    return out;
  }
};

template <class T>
base::Result<T> read_wire(const Json& v) {
  return WireReader<T>::read(v);
}

// Reads `v` and may take its contents (a reader with `take(Json&)` moves a string, a byte
// buffer or a whole value out instead of copying it); `v` is left valid but unspecified.
template <class T>
base::Result<T> take_wire(Json& v) {
  if constexpr (requires { WireReader<T>::take(v); }) {
    return WireReader<T>::take(v);
  } else {
    return WireReader<T>::read(v);
  }
}

// For record readers: checks that `v` is an object (else "invalid type: ..., expected struct NAME").
base::Result<void> expect_record(const Json& v, std::string_view record_name);

// Reads a field of a record; a missing required field gives "missing field `name`".
template <class T>
base::Result<T> read_field(const Json& obj, const char* field) {
  auto it = obj.find(field);
  if (it == obj.end()) {
    if constexpr (is_optional_v<T>) {
      return T{};
    } else {
      return missing_field(field);
    }
  }
  return WireReader<T>::read(*it);
}

}  // namespace shell
