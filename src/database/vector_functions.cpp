#include <tavelin/database/vector_functions.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tavelin {

namespace {

static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559, "vectors are IEEE 32-bit floats");

// ---- cosine_similarity ----

// A vector argument: its bytes (any alignment) and its number of floats.
struct VectorView {
  const unsigned char* bytes = nullptr;
  std::size_t size = 0;
};

std::optional<VectorView> vector_of(sqlite3_value* v) {
  if (sqlite3_value_type(v) != SQLITE_BLOB) return std::nullopt;
  const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(v));
  const auto n = static_cast<std::size_t>(sqlite3_value_bytes(v));
  if (n % sizeof(float) != 0) return std::nullopt;
  return VectorView{bytes, n / sizeof(float)};
}

float float_at(const unsigned char* bytes, std::size_t i) {
  float f;
  std::memcpy(&f, bytes + i * sizeof(float), sizeof f);
  return f;
}

// The sums run in eight lanes: lane j adds the terms of the elements whose index is j modulo 8,
// and the lanes are added pairwise at the end. The compiler keeps the lanes in vector registers;
// the test stand-in adds in the same order, so both give the same bits. Every product of two
// floats is exact as a double, so only the additions round.
constexpr std::size_t kLanes = 8;

double lane_total(const double (&lanes)[kLanes]) {
  return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
}

// The query of a statement, decoded once: its elements as doubles and its squared norm.
struct Query {
  std::vector<double> values;
  double norm_sq = 0;
};

std::unique_ptr<Query> decode_query(const VectorView& v) {
  auto q = std::make_unique<Query>();
  q->values.resize(v.size);
  double lanes[kLanes] = {};
  for (std::size_t i = 0; i < v.size; ++i) {
    const double x = float_at(v.bytes, i);
    q->values[i] = x;
    lanes[i % kLanes] += x * x;
  }
  q->norm_sq = lane_total(lanes);
  return q;
}

struct Sums {
  double dot = 0;
  double norm_sq = 0;
};

// Four lanes in one register: the compiler gives them to vector instructions (two SSE registers,
// or one AVX register where the processor has AVX2).
using Doubles4 = double __attribute__((vector_size(32)));
using Floats4 = float __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Sums lane_sums(const VectorView& v, const double* q) {
  Doubles4 dot_low{}, dot_high{}, norm_low{}, norm_high{};
  std::size_t i = 0;
  for (; i + kLanes <= v.size; i += kLanes) {
    Floats4 low, high;
    std::memcpy(&low, v.bytes + i * sizeof(float), sizeof low);
    std::memcpy(&high, v.bytes + (i + 4) * sizeof(float), sizeof high);
    const Doubles4 e_low = __builtin_convertvector(low, Doubles4);
    const Doubles4 e_high = __builtin_convertvector(high, Doubles4);
    Doubles4 q_low, q_high;
    std::memcpy(&q_low, q + i, sizeof q_low);
    std::memcpy(&q_high, q + i + 4, sizeof q_high);
    dot_low += e_low * q_low;
    dot_high += e_high * q_high;
    norm_low += e_low * e_low;
    norm_high += e_high * e_high;
  }
  double dot[kLanes], norm[kLanes];
  for (std::size_t j = 0; j < 4; ++j) {
    dot[j] = dot_low[j];
    dot[j + 4] = dot_high[j];
    norm[j] = norm_low[j];
    norm[j + 4] = norm_high[j];
  }
  for (std::size_t j = 0; i < v.size; ++i, ++j) {
    const double e = float_at(v.bytes, i);
    dot[j] += e * q[i];
    norm[j] += e * e;
  }
  return {lane_total(dot), lane_total(norm)};
}

Sums lane_sums_portable(const VectorView& v, const double* q) { return lane_sums(v, q); }
__attribute__((target("avx2"))) Sums lane_sums_avx2(const VectorView& v, const double* q) { return lane_sums(v, q); }

std::atomic<bool> portable_only{false};

Sums dot_and_norm(const VectorView& v, const double* q) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && !portable_only.load(std::memory_order_relaxed) ? lane_sums_avx2(v, q) : lane_sums_portable(v, q);
}

void delete_query(void* p) { delete static_cast<Query*>(p); }

void cosine_similarity(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto stored = vector_of(argv[0]);
  const auto query_arg = vector_of(argv[1]);
  if (!stored || !query_arg) return sqlite3_result_null(ctx);
  if (stored->size != query_arg->size || stored->size == 0) return sqlite3_result_double(ctx, 0.0);
  // SQLite keeps the decoded query for the statement while the argument stays the same value.
  const auto* query = static_cast<const Query*>(sqlite3_get_auxdata(ctx, 1));
  std::unique_ptr<Query> fresh;
  if (query == nullptr || query->values.size() != query_arg->size) {
    try {
      fresh = decode_query(*query_arg);
    } catch (const std::bad_alloc&) {
      return sqlite3_result_error_nomem(ctx);
    }
    query = fresh.get();
  }
  const Sums sums = dot_and_norm(*stored, query->values.data());
  const double query_norm_sq = query->norm_sq;
  if (sums.norm_sq == 0 || query_norm_sq == 0) {
    sqlite3_result_double(ctx, 0.0);
  } else {
    // A NaN (a vector holding one) becomes NULL in SQLite.
    sqlite3_result_double(ctx, sums.dot / (std::sqrt(sums.norm_sq) * std::sqrt(query_norm_sq)));
  }
  // Last: SQLite may free what it is given at once (when the argument is no constant).
  if (fresh) sqlite3_set_auxdata(ctx, 1, fresh.release(), delete_query);
}

// ---- vector_from_json ----

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const char* skip_space(const char* p, const char* end) {
  while (p < end && is_json_space(*p)) ++p;
  return p;
}

// The end of the JSON number that starts at `p`, or nullptr when none does (JSON's grammar, which
// is stricter than from_chars: no "+1", ".5", "5.", "01", "inf" or "nan").
const char* json_number_end(const char* p, const char* end) {
  if (p < end && *p == '-') ++p;
  if (p == end) return nullptr;
  if (*p == '0') {
    ++p;
  } else if (*p >= '1' && *p <= '9') {
    while (p < end && is_digit(*p)) ++p;
  } else {
    return nullptr;
  }
  auto digits = [&] {
    const char* start = p;
    while (p < end && is_digit(*p)) ++p;
    return p != start;
  };
  if (p < end && *p == '.') {
    ++p;
    if (!digits()) return nullptr;
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    if (!digits()) return nullptr;
  }
  return p;
}

// For a well-formed JSON number outside the range of a double: true when it is too small (it
// reads as zero, as it does in JavaScript), false when it is too large. The power of ten of its
// first significant digit tells them apart.
bool is_too_small(std::string_view number) {
  std::size_t i = number[0] == '-' ? 1 : 0;
  long long lead = 0;
  const std::size_t int_start = i;
  while (i < number.size() && is_digit(number[i])) ++i;
  if (number.substr(int_start, i - int_start) != "0") {
    lead = static_cast<long long>(i - int_start) - 1;
  } else if (i < number.size() && number[i] == '.') {
    ++i;
    long long zeros = 0;
    while (i < number.size() && number[i] == '0') ++i, ++zeros;
    lead = -zeros - 1;
  }
  while (i < number.size() && number[i] != 'e' && number[i] != 'E') ++i;
  long long exponent = 0;
  if (i < number.size()) {
    ++i;
    const bool negative = number[i] == '-';
    if (number[i] == '+' || number[i] == '-') ++i;
    for (; i < number.size(); ++i) {
      exponent = std::min<long long>(exponent * 10 + (number[i] - '0'), 1'000'000);
    }
    if (negative) exponent = -exponent;
  }
  return lead + exponent < 0;
}

// The floats of a JSON array of numbers, or nothing when the text is anything else or holds a
// number that is no finite float.
std::optional<std::vector<float>> floats_of_json(std::string_view text) {
  const char* p = text.data();
  const char* end = text.data() + text.size();
  p = skip_space(p, end);
  if (p == end || *p != '[') return std::nullopt;
  p = skip_space(p + 1, end);
  std::vector<float> out;
  out.reserve(text.size() / 8);
  if (p < end && *p == ']') {
    ++p;
  } else {
    for (;;) {
      const char* number_end = json_number_end(p, end);
      if (number_end == nullptr) return std::nullopt;
      double d = 0;
      auto [stop, ec] = std::from_chars(p, number_end, d);
      if (ec == std::errc::result_out_of_range) {
        const std::string_view number(p, static_cast<std::size_t>(number_end - p));
        if (!is_too_small(number)) return std::nullopt;
        d = number[0] == '-' ? -0.0 : 0.0;
      } else if (ec != std::errc() || stop != number_end) {
        return std::nullopt;
      }
      const auto f = static_cast<float>(d);
      if (!std::isfinite(f)) return std::nullopt;
      out.push_back(f);
      p = skip_space(number_end, end);
      if (p < end && *p == ',') {
        p = skip_space(p + 1, end);
        continue;
      }
      if (p < end && *p == ']') {
        ++p;
        break;
      }
      return std::nullopt;
    }
  }
  if (skip_space(p, end) != end) return std::nullopt;
  return out;
}

void vector_from_json(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) return sqlite3_result_value(ctx, argv[0]);
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const auto size = static_cast<std::size_t>(sqlite3_value_bytes(argv[0]));
  std::optional<std::vector<float>> floats;
  try {
    floats = floats_of_json(std::string_view(text, size));
  } catch (const std::bad_alloc&) {
    return sqlite3_result_error_nomem(ctx);
  }
  if (!floats) return sqlite3_result_value(ctx, argv[0]);
  // An empty BLOB, not NULL (which a null pointer would give).
  if (floats->empty()) return sqlite3_result_zeroblob(ctx, 0);
  sqlite3_result_blob64(ctx, floats->data(), floats->size() * sizeof(float), SQLITE_TRANSIENT);
}

// ---- vector_to_json ----

// `f` as JavaScript's Number#toString writes it, from the shortest digits that read back as `f`.
void append_float(std::string& out, float f) {
  if (!std::isfinite(f)) {
    out += "null";  // as JSON.stringify writes NaN and the infinities
    return;
  }
  if (f == 0) {
    out += '0';  // also -0, as JavaScript writes it
    return;
  }
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  // buf holds "[-]d[.ddd]e±XX".
  const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  std::size_t i = 0;
  if (sci[0] == '-') {
    out += '-';
    i = 1;
  }
  const std::size_t e_at = sci.find('e');
  std::string digits;
  for (std::size_t k = i; k < e_at; ++k) {
    if (sci[k] != '.') digits += sci[k];
  }
  int exponent = 0;
  const char* exp_begin = sci.data() + e_at + 1;
  if (*exp_begin == '+') ++exp_begin;
  std::from_chars(exp_begin, sci.data() + sci.size(), exponent);
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // where the decimal point goes, counted from the first digit
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out += '.';
    out.append(digits, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += n - 1 >= 0 ? '+' : '-';
    out += std::to_string(n - 1 >= 0 ? n - 1 : 1 - n);
  }
}

void vector_to_json(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto v = vector_of(argv[0]);
  if (!v) return sqlite3_result_value(ctx, argv[0]);
  const auto limit = static_cast<std::size_t>(sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1));
  std::string out;
  try {
    out.reserve(2 + v->size * 12);
    out += '[';
    for (std::size_t i = 0; i < v->size; ++i) {
      if (i != 0) out += ',';
      append_float(out, float_at(v->bytes, i));
      if (out.size() > limit) return sqlite3_result_error_toobig(ctx);
    }
    out += ']';
  } catch (const std::bad_alloc&) {
    return sqlite3_result_error_nomem(ctx);
  }
  sqlite3_result_text64(ctx, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

}  // namespace

void use_portable_vector_kernel(bool portable) { portable_only.store(portable, std::memory_order_relaxed); }

base::Result<void> register_vector_functions(sqlite3* db) {
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  struct Function {
    const char* name;
    int args;
    void (*body)(sqlite3_context*, int, sqlite3_value**);
  };
  for (const Function& f :
       {Function{"cosine_similarity", 2, cosine_similarity}, Function{"vector_from_json", 1, vector_from_json},
        Function{"vector_to_json", 1, vector_to_json}}) {
    if (sqlite3_create_function_v2(db, f.name, f.args, kFlags, nullptr, f.body, nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
      return base::err("cannot register ", f.name, ": ", sqlite3_errmsg(db));
    }
  }
  return {};
}

}  // namespace tavelin
