/*
 * Checks how typed arguments are read out of a call's payload, and the exact error text when they
 * do not fit. Most types go through one table: `read_as` builds a call, reads one key as the
 * wanted type and turns the value or the error into a string to compare. `Point` stands for record
 * types, which join in through their own `WireReader`. Byte buffers get separate tests, because
 * there it matters whether the memory is moved or copied, and whether the whole payload is bytes.
 */
#include <gtest/gtest.h>
#include <shell/command_table.h>

#include <map>

namespace shell {
namespace {

Invocation call(std::string cmd, const char* args_json) {
  Invocation inv;
  inv.command = std::move(cmd);
  inv.payload = Json::parse(args_json);
  return inv;
}

// One signed and one unsigned field, so the same record can accept -2 in `x` and refuse -1 in `w`.
struct Point {
  std::int32_t x;
  std::uint32_t w;
};

}  // namespace

// A specialization cannot be declared inside the unnamed namespace when its template lives in
// `shell`, so that namespace is closed here and opened again below. It also has to come before the
// first use of `read_as<Point>`.
template <>
struct WireReader<Point> {
  static base::Result<Point> read(const Json& v) {
    // The kind is checked before the fields, so `[1,2]` is reported as a sequence where a struct
    // was expected, not as a missing `x`. Each step returns at its first error, and fields nobody
    // asks for, such as `extra`, are ignored.
    BASE_TRY_VOID(expect_record(v, "Point"));
    BASE_TRY(auto x, read_field<std::int32_t>(v, "x"));
    BASE_TRY(auto w, read_field<std::uint32_t>(v, "w"));
    return Point{x, w};
  }
};

namespace {

// Reads `key` as T from `args` and returns the value's dump or the error text.
template <class T>
std::string read_as(const char* args, const char* key = "k") {
  auto inv = call("cmd", args);
  auto all = read_args(inv, inv.command, Arg<T>{key});
  if (!all) return "ERR " + all.message();
  auto r = &std::get<0>(*all);
  // The branch is chosen at compile time, so `Json(*r)` need not compile for types that have a
  // branch of their own.
  if constexpr (std::is_same_v<T, Point>) {
    return "Point " + std::to_string(r->x) + "," + std::to_string(r->w);
  } else if constexpr (std::is_same_v<T, std::optional<std::uint32_t>>) {
    // `r` points to the optional, so the first star gives the optional and the second its number.
    return r->has_value() ? std::to_string(**r) : "none";
  } else if constexpr (std::is_same_v<T, Bytes>) {
    // Bytes are written as numbers, each with a semicolon after it, so a zero byte stays visible:
    // {0, 255, 7} becomes `0;255;7;`.
    std::string s;
    for (auto b : *r) s += std::to_string(b) + ";";
    return s;
  } else {
    return Json(*r).dump();
  }
}

struct Case {
  std::string name;
  std::string got;
  std::string want;
};

TEST(WireReader, EveryWireTypeAcceptsAndRejectsAsTheReaderDoes) {
  const std::string pre = "ERR invalid args `k` for command `cmd`: ";
  // Integer limits are tried at the edge and one past it: 4294967295 passes as u32 and 4294967296
  // does not. A number written as `2.0` is refused although it is whole. An optional takes a
  // missing key and null alike as none, yet a value of the wrong type is still an error. The float
  // case expects `0.0` because an integer would have been written as `0`.
  std::vector<Case> cases = {
      {"text", read_as<std::string>(R"({"k":"hi"})"), R"("hi")"},
      {"text from number", read_as<std::string>(R"({"k":5})"), pre + "invalid type: integer `5`, expected a string"},
      {"missing key", read_as<std::string>(R"({})"), pre + "command cmd missing required key k"},
      {"null for required", read_as<std::string>(R"({"k":null})"), pre + "invalid type: null, expected a string"},
      {"bool", read_as<bool>(R"({"k":true})"), "true"},
      {"bool from string", read_as<bool>(R"({"k":"yes"})"), pre + R"(invalid type: string "yes", expected a boolean)"},
      {"u32 max", read_as<std::uint32_t>(R"({"k":4294967295})"), "4294967295"},
      {"u32 overflow", read_as<std::uint32_t>(R"({"k":4294967296})"),
       pre + "invalid value: integer `4294967296`, expected u32"},
      {"u32 negative", read_as<std::uint32_t>(R"({"k":-1})"), pre + "invalid value: integer `-1`, expected u32"},
      {"u32 fraction", read_as<std::uint32_t>(R"({"k":1.5})"),
       pre + "invalid type: floating point `1.5`, expected u32"},
      {"u32 written as float", read_as<std::uint32_t>(R"({"k":2.0})"),
       pre + "invalid type: floating point `2.0`, expected u32"},
      {"i32 min", read_as<std::int32_t>(R"({"k":-2147483648})"), "-2147483648"},
      {"i32 below min", read_as<std::int32_t>(R"({"k":-2147483649})"),
       pre + "invalid value: integer `-2147483649`, expected i32"},
      {"i32 fraction", read_as<std::int32_t>(R"({"k":1.5})"), pre + "invalid type: floating point `1.5`, expected i32"},
      {"unsigned index", read_as<std::uint64_t>(R"({"k":3})"), "3"},
      {"unsigned negative", read_as<std::uint64_t>(R"({"k":-3})"), pre + "invalid value: integer `-3`, expected usize"},
      {"bytes", read_as<Bytes>(R"({"k":[0,255,7]})"), "0;255;7;"},
      {"bytes above 255", read_as<Bytes>(R"({"k":[1,256]})"), pre + "invalid value: integer `256`, expected u8"},
      {"bytes not array", read_as<Bytes>(R"({"k":"abc"})"), pre + R"(invalid type: string "abc", expected a sequence)"},
      {"optional absent", read_as<std::optional<std::uint32_t>>(R"({})"), "none"},
      {"optional null", read_as<std::optional<std::uint32_t>>(R"({"k":null})"), "none"},
      {"optional wrong type", read_as<std::optional<std::uint32_t>>(R"({"k":"1"})"),
       pre + R"(invalid type: string "1", expected u32)"},
      {"record", read_as<Point>(R"({"k":{"x":-2,"w":3,"extra":true}})"), "Point -2,3"},
      {"record missing field", read_as<Point>(R"({"k":{"x":1}})"), pre + "missing field `w`"},
      {"record wrong kind", read_as<Point>(R"({"k":[1,2]})"), pre + "invalid type: sequence, expected struct Point"},
      {"record bad field", read_as<Point>(R"({"k":{"x":1,"w":-1}})"),
       pre + "invalid value: integer `-1`, expected u32"},
      {"any json", read_as<Json>(R"({"k":{"a":[1]}})"), R"({"a":[1]})"},
      {"float from integer", read_as<float>(R"({"k":0})"), "0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(WireReader, BytesFromAPageComeOutWithoutACopy) {
  // What a page passed as a Uint8Array is a binary value; the reader moves its buffer out.
  Invocation inv;
  inv.command = "write_file_bytes";
  inv.payload = Json{{"path", "/tmp/x"}, {"contents", Json::binary({0, 255, 7})}};
  // The address must be noted before the read, which takes the buffer away from the payload.
  const auto* buffer = inv.args()["contents"].get_binary().data();
  auto r = read_args(inv, inv.command, arg<std::string>("path"), arg<Bytes>("contents"));
  ASSERT_TRUE(r) << r.message();
  EXPECT_EQ(std::get<1>(*r), (Bytes{0, 255, 7}));
  // The same address means the buffer itself was handed over. The call's own `contents` can
  // therefore not be counted on after such a read.
  EXPECT_EQ(std::get<1>(*r).data(), buffer);
  // Read from a call that must stay as it is, the bytes are copied.
  const Json kept{{"b", Json::binary({1})}};
  auto copy = read_arg<Bytes>(kept, "c", "b");
  ASSERT_TRUE(copy);
  EXPECT_EQ(*copy, Bytes{1});
  // The source still holds its one byte, which a move would have taken.
  EXPECT_EQ(kept["b"].get_binary().size(), 1u);
}

TEST(WireReader, BytesPayloadIsRefusedForEveryKey) {
  Invocation inv;
  inv.command = "write_file_bytes";
  // Here the payload as a whole is bytes instead of JSON, so there are no keys to look up.
  inv.payload = std::vector<std::uint8_t>{1, 2};
  auto r = read_args(inv, inv.command, arg<std::string>("path"), arg<Bytes>("contents"));
  ASSERT_FALSE(r);
  // The error names `path`, the first argument asked for, and says why no key could be found
  // instead of calling it missing.
  EXPECT_EQ(r.message(),
            "invalid args `path` for command `write_file_bytes`: command write_file_bytes expected a value for key "
            "path but the IPC call used a bytes payload");
}

}  // namespace
}  // namespace shell
