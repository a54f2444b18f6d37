/*
 * Filters log lines by module and level and writes them to standard output through spdlog.
 * parse_filter() turns a text such as "warn,net=debug" into a Filter, install() makes one current,
 * once per process, and write() asks enabled() before it formats and logs a line. They share an
 * atomic pointer to a Sink that isn't changed after it is published: once it is set, readers load
 * it without a lock, while install_mu guards its creation and replacement. Logging before
 * install() creates a default sink, which a later install() still replaces.
 */
#include <base/log.h>

#include <base/text.h>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>

namespace base::log {
namespace {

std::optional<Level> parse_level(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "trace") return Level::trace;
  if (lower == "debug") return Level::debug;
  if (lower == "info") return Level::info;
  if (lower == "warn" || lower == "warning") return Level::warn;
  if (lower == "error") return Level::error;
  if (lower == "off") return Level::off;
  return std::nullopt;
}

// Letters, digits, '_' and '-', with "::" between parts: "a::b" passes, while "a:b", "::a" and
// "a::" don't.
bool valid_module(std::string_view m) {
  if (m.empty()) return false;
  for (std::size_t i = 0; i < m.size(); ++i) {
    const char c = m[i];
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') continue;
    if (c == ':' && i + 1 < m.size() && m[i + 1] == ':' && i > 0 && i + 2 < m.size()) {
      ++i;  // one "::" separator
      continue;
    }
    return false;
  }
  return true;
}

// True when `prefix` names `module` itself or one of its parents ("a::b" covers "a::b::c", not "a::bc").
bool covers(std::string_view prefix, std::string_view module) {
  if (module.substr(0, prefix.size()) != prefix) return false;
  // The check above has shown that module is at least as long as prefix, so this substr can't
  // throw.
  return module.size() == prefix.size() || module.substr(prefix.size(), 2) == "::";
}

const char* level_name(Level level) {
  switch (level) {
    case Level::trace: return "TRACE";
    case Level::debug: return "DEBUG";
    case Level::info: return "INFO";
    case Level::warn: return "WARN";
    case Level::error: return "ERROR";
    case Level::off: return "OFF";
  }
  return "?";
}

bool needs_quotes(std::string_view v) {
  if (v.empty()) return true;
  for (unsigned char c : v) {
    if (c <= ' ' || c == '"' || c == '=' || c == '\\' || c == 0x7f) return true;
  }
  return false;
}

void append_value(std::string& out, std::string_view v) {
  if (!needs_quotes(v)) {
    out.append(v);
    return;
  }
  out.push_back('"');
  // Unsigned, so bytes of 0x80 and above aren't taken for control characters and UTF-8 passes
  // unchanged. An escape byte comes out as \x1b.
  for (unsigned char c : v) {
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (c < 0x20 || c == 0x7f) {
          static const char hex[] = "0123456789abcdef";
          out.append("\\x");
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 15]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

struct Sink {
  Filter filter;
  std::shared_ptr<spdlog::logger> logger;
};

std::shared_ptr<spdlog::logger> make_logger() {
  auto sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
  auto logger = std::make_shared<spdlog::logger>("base", std::move(sink));
  // The level and module are part of the message; spdlog only adds the UTC time.
  logger->set_formatter(
      std::make_unique<spdlog::pattern_formatter>("%Y-%m-%dT%H:%M:%S.%fZ %v", spdlog::pattern_time_type::utc));
  // enabled() has done the filtering, so spdlog lets everything through and flushes after each
  // line.
  logger->set_level(spdlog::level::trace);
  logger->flush_on(spdlog::level::trace);
  return logger;
}

std::mutex install_mu;
bool installed = false;
// Set once and never freed: log calls may come from threads that outlive static destruction.
std::atomic<const Sink*> active{nullptr};

const Sink& sink() {
  const Sink* s = active.load(std::memory_order_acquire);
  if (s) return *s;
  // Nothing installed yet: lines still go to standard output at the default level.
  std::lock_guard lock(install_mu);
  // Another thread may have set the pointer while this one waited for the lock.
  s = active.load(std::memory_order_acquire);
  if (!s) {
    s = new Sink{Filter{}, make_logger()};
    active.store(s, std::memory_order_release);
  }
  return *s;
}

}  // namespace

// With "warn,net=debug,net::http=trace", net::http gets trace, net::dns gets debug and ui gets
// warn.
Level Filter::level_for(std::string_view module) const {
  const Directive* best = nullptr;
  for (const auto& d : modules) {
    if (!covers(d.module, module)) continue;
    // Longest name is the most specific; among equal names the later directive wins.
    if (!best || d.module.size() >= best->module.size()) best = &d;
  }
  return best ? best->level : global;
}

// The lowest threshold in the filter; a level below it is refused for every module.
Level Filter::max_level() const {
  Level most = global;
  for (const auto& d : modules) most = std::min(most, d.level);
  return most;
}

// Empty parts are skipped, so "info,," is accepted, but one bad part rejects the whole text, as
// does a text with no parts at all. A later level without a module replaces an earlier one.
std::optional<Filter> parse_filter(std::string_view text) {
  Filter filter;
  bool any = false;
  while (true) {
    const auto comma = text.find(',');
    const std::string_view part = trim(text.substr(0, comma));
    if (!part.empty()) {
      const auto eq = part.find('=');
      if (eq == std::string_view::npos) {
        auto level = parse_level(part);
        if (!level) return std::nullopt;
        filter.global = *level;
      } else {
        const std::string_view module = trim(part.substr(0, eq));
        auto level = parse_level(trim(part.substr(eq + 1)));
        if (!level || !valid_module(module)) return std::nullopt;
        filter.modules.push_back(Directive{std::string(module), *level});
      }
      any = true;
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (!any) return std::nullopt;
  return filter;
}

bool install(const Filter& filter) {
  std::lock_guard lock(install_mu);
  if (installed) return false;
  installed = true;
  const Sink* previous = active.load(std::memory_order_acquire);
  // Reusing the default sink's logger keeps all lines going through one mutex, as another thread
  // may still be using the old Sink.
  auto logger = previous ? previous->logger : make_logger();
  // The earlier default sink is leaked on purpose (see `active`).
  active.store(new Sink{filter, std::move(logger)}, std::memory_order_release);
  return true;
}

bool enabled(std::string_view module, Level level) {
  // Off serves as a threshold, not as a line's level; without this check such a line would pass a
  // filter set to off.
  if (level == Level::off) return false;
  const Filter& f = sink().filter;
  // Spares the name comparisons when no directive could let the line through.
  if (level < f.max_level()) return false;
  return level >= f.level_for(module);
}

// Gives, for example, WARN net: slow ms=12 url="a b". Only field values are quoted; the module,
// message and keys go in as they stand.
std::string format_record(std::string_view module, Level level, std::string_view message,
                          std::initializer_list<Field> fields) {
  std::string line = level_name(level);
  line.push_back(' ');
  line.append(module);
  line.append(": ");
  line.append(message);
  for (const auto& f : fields) {
    line.push_back(' ');
    line.append(f.key);
    line.push_back('=');
    append_value(line, f.value);
  }
  return line;
}

void write(std::string_view module, Level level, std::string_view message, std::initializer_list<Field> fields) {
  if (!enabled(module, level)) return;
  const std::string line = format_record(module, level, message, fields);
  // Logged at info whatever the level, since the line already names it. It is passed as a string
  // view, not as a format string, so braces in the text stay literal.
  sink().logger->log(spdlog::level::info, spdlog::string_view_t(line.data(), line.size()));
}

}  // namespace base::log
