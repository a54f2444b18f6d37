#pragma once
// Where the pages' code runners load their runtimes (an in-browser Python, a WebAssembly SQLite)
// from: the "runtimes" section of the embedded configuration, whose bases default to the
// program's own /vendor/ folders; each base is overridable when the program starts.
#include <base/json.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavelin {

inline constexpr const char* kPythonRuntimeUrlVariable = "TAVELIN_PYTHON_RUNTIME_URL";
inline constexpr const char* kSqlRuntimeUrlVariable = "TAVELIN_SQL_RUNTIME_URL";

// The path under which the program serves the runner workers.
inline constexpr std::string_view kRunnerPathPrefix = "/runners/";

struct RuntimeSettings {
  // A base is a path of the program's own origin ("/vendor/pyodide") or an http(s) address; the
  // runtime's files are in "<base>/<version>/".
  std::string python_base_url;
  std::string python_version;
  std::string sql_base_url;
  std::string sql_version;
};

// The section with the environment's overrides (http(s) addresses with a host only). A value
// that cannot be used (a base that is neither a path nor such an address, a version that is not
// a plain name) keeps the built-in one and adds a line to `notes`.
RuntimeSettings resolve_runtime_settings(const base::Json& app_config,
                                         const std::function<const char*(const char*)>& getenv,
                                         std::vector<std::string>* notes);

// The effective settings of this process: resolved once, on first use.
const RuntimeSettings& runtime_settings();

// The content policy of the runner workers served from `origin` ("tavelin://localhost"): no
// page of any kind, scripts of the program and of the runtimes with the evaluation the runtimes
// need, and fetches of the runtimes' folders only.
std::string runner_content_security_policy(const RuntimeSettings& settings, std::string_view origin);

}  // namespace tavelin
