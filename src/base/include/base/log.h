#pragma once
// Structured logging. Every line carries the module ("tavelin::speaker") and named fields
// written as key=value. The filter is a list of directives: a global level ("debug") and/or
// per-module levels ("info,tavelin::speaker=trace"); a module inherits the most specific
// directive whose name is a prefix of it (at a "::" boundary).
#include <spdlog/spdlog.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base::log {

enum class Level { trace, debug, info, warn, error, off };

struct Directive {
  std::string module;  // empty = global
  Level level;
};

struct Filter {
  Level global = Level::info;
  std::vector<Directive> modules;  // most specific match wins
  Level level_for(std::string_view module) const;
  Level max_level() const;  // the most verbose level any module may log at
};

// Parses a filter text; nullopt when any directive is malformed.
std::optional<Filter> parse_filter(std::string_view text);

// Installs the process-wide logger writing lines to standard output. Returns false if a
// logger was already installed (the first one stays).
bool install(const Filter& filter);

// A named field of a log line.
struct Field {
  std::string_view key;
  std::string value;
  Field(std::string_view k, std::string_view v) : key(k), value(v) {}
  Field(std::string_view k, const char* v) : key(k), value(v) {}
  Field(std::string_view k, const std::string& v) : key(k), value(v) {}
  template <class N>
  requires std::is_arithmetic_v<N> Field(std::string_view k, N v)
      : key(k), value(std::is_same_v<N, bool> ? (v ? "true" : "false") : std::to_string(v)) {}
};

bool enabled(std::string_view module, Level level);
// The text of one line after its time stamp: `LEVEL module: message key=value key="two words"`.
// Values holding spaces, quotes, '=' or control characters are quoted and escaped.
std::string format_record(std::string_view module, Level level, std::string_view message,
                          std::initializer_list<Field> fields);
void write(std::string_view module, Level level, std::string_view message, std::initializer_list<Field> fields = {});

inline void trace(std::string_view m, std::string_view msg, std::initializer_list<Field> f = {}) {
  write(m, Level::trace, msg, f);
}
inline void debug(std::string_view m, std::string_view msg, std::initializer_list<Field> f = {}) {
  write(m, Level::debug, msg, f);
}
inline void info(std::string_view m, std::string_view msg, std::initializer_list<Field> f = {}) {
  write(m, Level::info, msg, f);
}
inline void warn(std::string_view m, std::string_view msg, std::initializer_list<Field> f = {}) {
  write(m, Level::warn, msg, f);
}
inline void error(std::string_view m, std::string_view msg, std::initializer_list<Field> f = {}) {
  write(m, Level::error, msg, f);
}

}  // namespace base::log
