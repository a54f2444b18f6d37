/*
 * Parses JSON text strictly into a tree of Value objects, writes such trees back in sorted,
 * compact form, and picks typed fields out of them. Numbers keep their original spelling, and
 * objects keep members in order with duplicates. This lets record_fields refuse a repeated field,
 * while find and sorted take the last one. Field lookups return pointers into the tree, which are
 * valid only while that tree lives unchanged.
 */
#include <api/json.h>

#include <base/json_text.h>
#include <base/text.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>

namespace api::json {

Value Value::boolean(bool b) {
  Value v;
  v.kind_ = Kind::boolean;
  v.bool_ = b;
  return v;
}
Value Value::string(std::string s) {
  Value v;
  v.kind_ = Kind::string;
  v.text_ = std::move(s);
  return v;
}
Value Value::number_text(std::string lexeme) {
  Value v;
  v.kind_ = Kind::number;
  v.text_ = std::move(lexeme);
  return v;
}
Value Value::array(std::vector<Value> items) {
  Value v;
  v.kind_ = Kind::array;
  v.items_ = std::move(items);
  return v;
}
Value Value::object(std::vector<Member> members) {
  Value v;
  v.kind_ = Kind::object;
  v.members_ = std::move(members);
  return v;
}

// The scan does not stop at the first hit, so the last duplicate wins, as in sorted: {"a":1,"a":2}
// gives 2. An absent key gives null.
const Value* Value::find(std::string_view key) const {
  const Value* found = nullptr;
  for (const auto& [k, v] : members_) {
    if (k == key) found = &v;
  }
  return found;
}

// Judges by spelling: 1.0 and 1e3 are refused although they are whole numbers. A number too large
// for 64 bits is refused too, not clamped.
std::optional<std::int64_t> Value::as_int64() const {
  if (kind_ != Kind::number || text_.find_first_of(".eE") != std::string::npos) return std::nullopt;
  std::int64_t out = 0;
  const auto r = std::from_chars(text_.data(), text_.data() + text_.size(), out);
  if (r.ec != std::errc() || r.ptr != text_.data() + text_.size()) return std::nullopt;
  return out;
}

// Narrows only after a range check, so 2147483648 gives nullopt instead of wrapping to a negative
// number.
std::optional<std::int32_t> Value::as_int32() const {
  auto v = as_int64();
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

namespace {

// Bounds the recursion so that deeply nested input cannot exhaust the stack. The outermost value
// has depth 0, so 128 nested arrays parse if the innermost is empty, but an item inside it would
// be at depth 128 and fails.
constexpr int kMaxDepth = 128;

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  // The whole text must be one value with nothing but white space around it; {} x is refused.
  std::optional<Value> document() {
    skip_ws();
    auto v = value(0);
    if (!v) return std::nullopt;
    skip_ws();
    if (i_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  bool at_end() const { return i_ >= s_.size(); }
  // The zero character at the end matches no token, so callers can compare without testing for the
  // end first.
  char peek() const { return at_end() ? '\0' : s_[i_]; }

  void skip_ws() {
    while (!at_end() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }

  // Does not look at what follows the word: truex passes here, and the leftover x is refused by
  // the caller.
  bool literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  // On success i_ stands just past the value, and the caller skips the white space after it. On
  // failure i_ may stand anywhere, because the whole parse is given up.
  std::optional<Value> value(int depth) {
    if (depth >= kMaxDepth || at_end()) return std::nullopt;
    switch (peek()) {
      case '{': return object(depth);
      case '[': return array(depth);
      case '"': {
        auto s = string();
        if (!s) return std::nullopt;
        return Value::string(std::move(*s));
      }
      case 't':
        if (literal("true")) return Value::boolean(true);
        return std::nullopt;
      case 'f':
        if (literal("false")) return Value::boolean(false);
        return std::nullopt;
      case 'n':
        if (literal("null")) return Value();
        return std::nullopt;
      default: return number();
    }
  }

  // After a comma the loop demands another key, so {"a":1,} fails at the quote check. Repeated
  // keys are kept for later code to judge.
  std::optional<Value> object(int depth) {
    ++i_;  // '{'
    std::vector<Value::Member> members;
    skip_ws();
    if (peek() == '}') {
      ++i_;
      return Value::object(std::move(members));
    }
    for (;;) {
      skip_ws();
      if (peek() != '"') return std::nullopt;
      auto key = string();
      if (!key) return std::nullopt;
      skip_ws();
      if (peek() != ':') return std::nullopt;
      ++i_;
      skip_ws();
      auto v = value(depth + 1);
      if (!v) return std::nullopt;
      members.emplace_back(std::move(*key), std::move(*v));
      skip_ws();
      if (peek() == ',') {
        ++i_;
        continue;
      }
      if (peek() == '}') {
        ++i_;
        return Value::object(std::move(members));
      }
      return std::nullopt;
    }
  }

  // A trailing comma fails here too: in [1,] the value after the comma starts with a bracket,
  // which number refuses.
  std::optional<Value> array(int depth) {
    ++i_;  // '['
    std::vector<Value> items;
    skip_ws();
    if (peek() == ']') {
      ++i_;
      return Value::array(std::move(items));
    }
    for (;;) {
      skip_ws();
      auto v = value(depth + 1);
      if (!v) return std::nullopt;
      items.push_back(std::move(*v));
      skip_ws();
      if (peek() == ',') {
        ++i_;
        continue;
      }
      if (peek() == ']') {
        ++i_;
        return Value::array(std::move(items));
      }
      return std::nullopt;
    }
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // Checks the grammar but converts nothing, so no precision is lost here. A leading zero ends the
  // integer part: 012 yields 0, and the remaining 12 makes the caller fail.
  std::optional<Value> number() {
    const std::size_t start = i_;
    if (peek() == '-') ++i_;
    if (peek() == '0') {
      ++i_;
    } else if (digit(peek())) {
      while (digit(peek())) ++i_;
    } else {
      return std::nullopt;
    }
    if (peek() == '.') {
      ++i_;
      if (!digit(peek())) return std::nullopt;
      while (digit(peek())) ++i_;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++i_;
      if (peek() == '+' || peek() == '-') ++i_;
      if (!digit(peek())) return std::nullopt;
      while (digit(peek())) ++i_;
    }
    return Value::number_text(std::string(s_.substr(start, i_ - start)));
  }

  // Needs exactly four hex digits, each shifting the earlier ones up by four bits: 0041 gives
  // 0x41, the letter A.
  std::optional<unsigned> hex4() {
    if (i_ + 4 > s_.size()) return std::nullopt;
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[i_++];
      v <<= 4;
      if (digit(c)) v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
      else return std::nullopt;
    }
    return v;
  }

  // Returns the decoded text as UTF-8, without the quotes. A missing closing quote or an unknown
  // escape fails.
  std::optional<std::string> string() {
    ++i_;  // '"'
    std::string out;
    for (;;) {
      if (at_end()) return std::nullopt;
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return out;
      }
      // Raw control characters, line breaks among them, are allowed only as escapes.
      if (c < 0x20) return std::nullopt;
      if (c == '\\') {
        ++i_;
        if (at_end()) return std::nullopt;
        const char e = s_[i_++];
        switch (e) {
          case '"': out.push_back('"'); break;
          case '\\': out.push_back('\\'); break;
          case '/': out.push_back('/'); break;
          case 'b': out.push_back('\b'); break;
          case 'f': out.push_back('\f'); break;
          case 'n': out.push_back('\n'); break;
          case 'r': out.push_back('\r'); break;
          case 't': out.push_back('\t'); break;
          case 'u': {
            auto u = hex4();
            if (!u) return std::nullopt;
            unsigned cp = *u;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
              // A high surrogate needs its low half.
              if (s_.substr(i_, 2) != "\\u") return std::nullopt;
              i_ += 2;
              auto low = hex4();
              if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
              cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
              // A low half with no high half before it is not a character and has no valid UTF-8
              // form.
              return std::nullopt;
            }
            base::append_utf8(out, cp);
            break;
          }
          default: return std::nullopt;
        }
        continue;
      }
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        ++i_;
        continue;
      }
      // Sequences beyond ASCII are copied whole, and a length of zero refuses the string.
      const std::size_t n = base::utf8_sequence_at(s_, i_).length;
      if (n == 0) return std::nullopt;
      out.append(s_.substr(i_, n));
      i_ += n;
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

// Tries the exact types first: signed, then unsigned, so 9223372036854775808 stays exact.
// Fractions, exponents and integers beyond 64 bits become doubles and may be rounded.
base::Json number_json(const std::string& lexeme) {
  if (lexeme.find_first_of(".eE") == std::string::npos) {
    std::int64_t i = 0;
    auto r = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), i);
    if (r.ec == std::errc() && r.ptr == lexeme.data() + lexeme.size()) return base::Json(i);
    std::uint64_t u = 0;
    r = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), u);
    if (r.ec == std::errc() && r.ptr == lexeme.data() + lexeme.size()) return base::Json(u);
  }
  return base::Json(std::strtod(lexeme.c_str(), nullptr));
}

}  // namespace

std::optional<Value> parse(std::string_view text) { return Parser(text).document(); }

// Rebuilds the tree with sorted keys at every level and arrays in their own order:
// {"b":1,"a":2,"b":3} becomes {"a":2,"b":3}.
base::Json sorted(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::null: return base::Json(nullptr);
    case Value::Kind::boolean: return base::Json(v.as_bool());
    case Value::Kind::number: return number_json(v.text());
    case Value::Kind::string: return base::Json(v.text());
    case Value::Kind::array: {
      base::Json out = base::Json::array();
      for (const auto& item : v.items()) out.push_back(sorted(item));
      return out;
    }
    case Value::Kind::object: {
      // std::map orders by the keys' bytes; a later member replaces an earlier one.
      std::map<std::string, const Value*> by_key;
      for (const auto& [k, m] : v.members()) by_key[k] = &m;
      base::Json out = base::Json::object();
      for (const auto& [k, m] : by_key) out[k] = sorted(*m);
      return out;
    }
  }
  return base::Json(nullptr);
}

std::string sorted_text(const Value& v) { return base::json_text(sorted(v)); }

// Entry i of the result belongs to name i and is null when the member is absent; unknown members
// are ignored. With array_form, an array is read by position instead and must have exactly as many
// items as there are names.
std::optional<std::vector<const Value*>> record_fields(const Value& v, std::initializer_list<std::string_view> names,
                                                       bool array_form) {
  std::vector<const Value*> out(names.size(), nullptr);
  if (v.is_array() && array_form) {
    if (v.items().size() != names.size()) return std::nullopt;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = &v.items()[i];
    return out;
  }
  if (!v.is_object()) return std::nullopt;
  for (const auto& [key, member] : v.members()) {
    std::size_t i = 0;
    for (auto name : names) {
      if (key == name) {
        if (out[i]) return std::nullopt;  // a field given twice
        out[i] = &member;
        break;
      }
      ++i;
    }
  }
  return out;
}

// An absent member and a JSON null are both refused; an empty string is accepted.
std::optional<std::string> required_text(const Value* v) {
  if (!v || !v->is_string()) return std::nullopt;
  return v->text();
}

// Has three outcomes: text, an empty inner optional for absent or null, and an empty outer one for
// a wrong type. Callers must test the outer one first.
std::optional<std::optional<std::string>> optional_text(const Value* v) {
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return std::nullopt;
  return std::optional<std::string>(v->text());
}

// Only true and false count; 1 or "true" gives nullopt.
std::optional<bool> required_bool(const Value* v) {
  if (!v || !v->is_bool()) return std::nullopt;
  return v->as_bool();
}

}  // namespace api::json
