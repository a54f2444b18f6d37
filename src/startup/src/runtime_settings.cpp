/*
 * Decides where the Python and SQL runtimes are loaded from and builds the content policy for the
 * workers that run them. A base is either a path on the program's own origin or an http(s)
 * address. Configured values are checked and replaced by fallbacks where needed, then the
 * environment may replace the two bases but not the versions. The policy code depends on these
 * checks, since it pastes bases and versions into the policy text without escaping.
 */
#include <tavelin/startup/backend_settings.h>
#include <tavelin/startup/context.h>
#include <tavelin/startup/runtime_settings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace tavelin {

namespace {

constexpr const char* kDefaultPythonBase = "/vendor/pyodide";
constexpr const char* kDefaultSqlBase = "/vendor/sql.js";

// A path of the program's origin that can stand in a content policy as it is.
bool usable_path(std::string_view s) {
  // A second "/" at the start would name another host. The barred characters could end or split a
  // directive, or begin a query, fragment or wildcard.
  return s.size() > 1 && s.front() == '/' && s[1] != '/' && std::all_of(s.begin(), s.end(), [](char ch) {
           const auto c = static_cast<unsigned char>(ch);
           return c > 0x20 && c < 0x7f && ch != ';' && ch != ',' && ch != '\'' && ch != '"' && ch != '\\' &&
                  ch != '?' && ch != '#' && ch != '*';
         });
}

bool usable_base(std::string_view s) { return usable_path(s) || !http_origin(s).empty(); }

// The version becomes a folder name in the policy's path, so slashes and the dot segments are
// refused.
bool usable_version(std::string_view s) {
  return !s.empty() && s != "." && s != ".." && std::all_of(s.begin(), s.end(), [](char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '-' || ch == '_' || ch == '+';
  });
}

// Keeps joined paths free of double slashes: "/a/b/" becomes "/a/b", while a lone "/" stays.
std::string trimmed_base(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// The source expression that matches a runtime's folder.
std::string folder_source(const std::string& base, const std::string& version, std::string_view origin) {
  // Base "/a" with version "1.2" gives the origin followed by "/a/1.2/"; the final slash makes the
  // policy match everything below that folder. For an outside address the path and version are
  // dropped and the whole origin is admitted.
  if (usable_path(base)) return std::string(origin) + base + "/" + version + "/";
  return http_origin(base);
}

}  // namespace

RuntimeSettings resolve_runtime_settings(const base::Json& app_config,
                                         const std::function<const char*(const char*)>& getenv,
                                         std::vector<std::string>* notes) {
  const base::Json section = app_config.value("runtimes", base::Json::object());
  // A value of another type reads as empty, so it gets the fallback without a note.
  auto text = [&](const char* key) {
    const auto it = section.find(key);
    return it != section.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  auto note = [&](const std::string& line) {
    if (notes) notes->push_back(line);
  };
  RuntimeSettings s;
  // The fallback must not be null, as its first character is read to word the note; an empty one
  // is reported as "none".
  auto take = [&](const char* key, std::string& field, const char* fallback, bool (*usable)(std::string_view)) {
    std::string v = text(key);
    if (!v.empty() && !usable(v)) {
      note(std::string("runtimes.") + key + " cannot be used; using " + (*fallback ? fallback : "none"));
      v.clear();
    }
    field = v.empty() ? fallback : v;
  };
  take("pythonBaseUrl", s.python_base_url, kDefaultPythonBase, usable_base);
  take("sqlBaseUrl", s.sql_base_url, kDefaultSqlBase, usable_base);
  take("pythonVersion", s.python_version, "", usable_version);
  take("sqlVersion", s.sql_version, "", usable_version);
  s.python_base_url = trimmed_base(s.python_base_url);
  s.sql_base_url = trimmed_base(s.sql_base_url);

  auto override_with = [&](const char* variable, std::string& field) {
    const char* value = getenv(variable);
    if (!value || !*value) return;
    // Stricter than the configuration: a path such as "/a/b" passes usable_base but is refused
    // from the environment.
    if (http_origin(value).empty()) {
      note(std::string(variable) + " is not an http(s) address with a host; using the built-in " + field);
      return;
    }
    field = trimmed_base(value);
  };
  override_with(kPythonRuntimeUrlVariable, s.python_base_url);
  override_with(kSqlRuntimeUrlVariable, s.sql_base_url);
  return s;
}

const RuntimeSettings& runtime_settings() {
  // Resolved on the first call and then shared, so the policy and the pages' settings agree for
  // the whole process.
  static const RuntimeSettings settings = [] {
    std::vector<std::string> notes;
    base::Json conf = base::Json::parse(embedded_app_config(), nullptr, false);
    if (conf.is_discarded()) conf = base::Json::object();
    auto s = resolve_runtime_settings(
        conf, [](const char* name) { return std::getenv(name); }, &notes);
    for (const auto& n : notes) std::fprintf(stderr, "tavelin: %s\n", n.c_str());
    return s;
  }();
  return settings;
}

// Fetches are limited to the runtime sources, while scripts may also come from the program's
// origin. Only outside origins are added to script-src, since 'self' covers local paths. Two
// runtimes on one outside host yield a single source in each list.
std::string runner_content_security_policy(const RuntimeSettings& settings, std::string_view origin) {
  std::vector<std::string> folders;
  std::vector<std::string> outside;  // origins other than the program's
  for (const auto& [base, version] : {std::pair{settings.python_base_url, settings.python_version},
                                      std::pair{settings.sql_base_url, settings.sql_version}}) {
    const std::string source = folder_source(base, version, origin);
    if (source.empty()) continue;
    if (std::find(folders.begin(), folders.end(), source) == folders.end()) folders.push_back(source);
    if (!usable_path(base) && std::find(outside.begin(), outside.end(), source) == outside.end())
      outside.push_back(source);
  }
  std::string csp = "default-src 'none'; script-src 'self' 'unsafe-eval' 'wasm-unsafe-eval'";
  for (const auto& o : outside) csp += " " + o;
  csp += "; connect-src";
  // 'none' has meaning only when it stands alone in a source list, so it is written just when no
  // source follows.
  if (folders.empty()) csp += " 'none'";
  for (const auto& f : folders) csp += " " + f;
  return csp;
}

}  // namespace tavelin
