#pragma once
// JSON as the service client reads and writes it.
//
// Reading is strict: one value with only JSON white space around it (a byte-order mark is not
// white space), RFC 8259 syntax, valid UTF-8, nesting at most 128 deep. Objects keep every
// member in the order it came, repeated keys included, so record readers can refuse a repeated
// field; numbers keep their text, so integer fields can refuse "1.0" or "1e3".
//
// Writing comes in two forms. Values the client assembles or passes through (request bodies,
// reports, the activity answer) are written by `sorted`: compact, the members of every object in
// ascending byte order of their keys, a repeated key keeping its last value. Records returned to
// the pages are built field by field in their declared order (base::Json keeps insertion order).
#include <base/json.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace api::json {

class Value {
 public:
  enum class Kind { null, boolean, number, string, array, object };
  using Member = std::pair<std::string, Value>;

  Value() = default;
  static Value boolean(bool b);
  static Value string(std::string s);
  static Value number_text(std::string lexeme);  // a valid JSON number lexeme
  static Value array(std::vector<Value> items = {});
  static Value object(std::vector<Member> members = {});

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::null; }
  bool is_bool() const { return kind_ == Kind::boolean; }
  bool is_number() const { return kind_ == Kind::number; }
  bool is_string() const { return kind_ == Kind::string; }
  bool is_array() const { return kind_ == Kind::array; }
  bool is_object() const { return kind_ == Kind::object; }

  bool as_bool() const { return bool_; }
  const std::string& text() const { return text_; }  // a string's value, or a number's lexeme
  const std::vector<Value>& items() const { return items_; }
  std::vector<Value>& items() { return items_; }
  const std::vector<Member>& members() const { return members_; }
  std::vector<Member>& members() { return members_; }

  // The last member named `key` (as a map would hold it), or nullptr.
  const Value* find(std::string_view key) const;
  // An integer written without fraction or exponent, within the type's range.
  std::optional<std::int64_t> as_int64() const;
  std::optional<std::int32_t> as_int32() const;

 private:
  Kind kind_ = Kind::null;
  bool bool_ = false;
  std::string text_;
  std::vector<Value> items_;
  std::vector<Member> members_;
};

// The one value of `text`, or nullopt when the text is anything else.
std::optional<Value> parse(std::string_view text);

// The value for writing: objects sorted by key (last of a repeated key wins), numbers as
// integers when they are ones that fit 64 bits, else as doubles.
base::Json sorted(const Value& v);
// Its compact text.
std::string sorted_text(const Value& v);

// ---------------------------------------------------------------------------------------------
// Reading records: the rules every service record shares. A record is an object whose fields
// are found by exact name (unknown members skipped, a repeated field refused), or an array of
// exactly its field values in declared order.

// Pointers to the record's field values in declared order (nullptr: not in the object);
// nullopt when `v` is no such record.
std::optional<std::vector<const Value*>> record_fields(const Value& v, std::initializer_list<std::string_view> names,
                                                       bool array_form = true);

// A required text field; nullopt when missing or not a string.
std::optional<std::string> required_text(const Value* v);
// An optional text field: missing or null give an empty optional inside; another type fails.
std::optional<std::optional<std::string>> optional_text(const Value* v);
std::optional<bool> required_bool(const Value* v);

}  // namespace api::json
