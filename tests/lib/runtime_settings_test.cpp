// Where the code runners' runtimes come from: build values, overrides used or refused, and the
// content policy the runner workers are served with.
#include <shell/config.h>
#include <tavelin/startup/context.h>
#include <tavelin/startup/runtime_settings.h>

#include <gtest/gtest.h>

#include <map>

namespace {

using tavelin::RuntimeSettings;

// The two addresses differ on purpose of the tests: one has no closing slash, the other has one,
// and both must resolve to the form without it.
const base::Json kConfig = base::Json::parse(R"({"runtimes": {
  "pythonBaseUrl": "/vendor/pyodide", "pythonVersion": "314.0.8",
  "sqlBaseUrl": "/vendor/sql.js/", "sqlVersion": "1.17.0"}})");

// The lookup answers null for a name that env lacks. It returns pointers into env, which is held
// by value and so outlasts the resolver's call.
RuntimeSettings resolve(const base::Json& config, std::map<std::string, std::string> env,
                        std::vector<std::string>* notes = nullptr) {
  return tavelin::resolve_runtime_settings(
      config,
      [&](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
      },
      notes);
}

TEST(RuntimeSettings, BuildValuesOrAddressesGivenAtStart) {
  std::vector<std::string> notes;
  auto built = resolve(kConfig, {}, &notes);
  EXPECT_EQ(built.python_base_url, "/vendor/pyodide");
  EXPECT_EQ(built.python_version, "314.0.8");
  EXPECT_EQ(built.sql_base_url, "/vendor/sql.js");  // a trailing slash goes: the folder is "<base>/<version>/"
  EXPECT_EQ(built.sql_version, "1.17.0");
  EXPECT_TRUE(notes.empty());

  auto over = resolve(kConfig, {{"TAVELIN_PYTHON_RUNTIME_URL", "http://127.0.0.1:7100/py/"},
                                {"TAVELIN_SQL_RUNTIME_URL", "https://cdn.example/sqljs"}});
  EXPECT_EQ(over.python_base_url, "http://127.0.0.1:7100/py");
  EXPECT_EQ(over.sql_base_url, "https://cdn.example/sqljs");
  EXPECT_EQ(over.python_version, "314.0.8");  // the pinned version stays

  // No section at all: the program's own folders, and no version to load.
  auto bare = resolve(base::Json::object(), {});
  EXPECT_EQ(bare.python_base_url, "/vendor/pyodide");
  EXPECT_EQ(bare.sql_base_url, "/vendor/sql.js");
  EXPECT_EQ(bare.python_version, "");
}

TEST(RuntimeSettings, ValuesThatCouldBendThePolicyAreRefused) {
  std::vector<std::string> notes;
  // Each value fails in its own way. The semicolon would start a new directive in the policy, and
  // the blank would add a source to the present one. "//elsewhere.example/sql" begins with a slash
  // like a local folder but names another host, and "../1" would climb out of the runtime's
  // folder.
  const auto config = base::Json::parse(R"({"runtimes": {
    "pythonBaseUrl": "/vendor/x; script-src *", "pythonVersion": "1.0 'unsafe-inline'",
    "sqlBaseUrl": "//elsewhere.example/sql", "sqlVersion": "../1"}})");
  // The overrides are bad as well, so nothing given is left to use and the defaults remain: the
  // program's own folders, and an empty version.
  auto s = resolve(config,
                   {{"TAVELIN_PYTHON_RUNTIME_URL", "file:///tmp/py"},
                    {"TAVELIN_SQL_RUNTIME_URL", "https://a.example 'unsafe-inline'"}},
                   &notes);
  EXPECT_EQ(s.python_base_url, "/vendor/pyodide");
  EXPECT_EQ(s.python_version, "");
  EXPECT_EQ(s.sql_base_url, "/vendor/sql.js");
  EXPECT_EQ(s.sql_version, "");
  // The order is fixed: both addresses, both versions, then the environment. The environment's
  // notes already name the default folder as the built-in value, because the configured address
  // was refused before them. The refused texts are not quoted.
  EXPECT_EQ(notes,
            (std::vector<std::string>{
                "runtimes.pythonBaseUrl cannot be used; using /vendor/pyodide",
                "runtimes.sqlBaseUrl cannot be used; using /vendor/sql.js",
                "runtimes.pythonVersion cannot be used; using none",
                "runtimes.sqlVersion cannot be used; using none",
                "TAVELIN_PYTHON_RUNTIME_URL is not an http(s) address with a host; using the built-in /vendor/pyodide",
                "TAVELIN_SQL_RUNTIME_URL is not an http(s) address with a host; using the built-in /vendor/sql.js",
            }));
}

TEST(RuntimeSettings, WorkersMayFetchTheRuntimesOnly) {
  auto built = resolve(kConfig, {});
  EXPECT_EQ(tavelin::runner_content_security_policy(built, "tavelin://localhost"),
            "default-src 'none'; script-src 'self' 'unsafe-eval' 'wasm-unsafe-eval'; "
            "connect-src tavelin://localhost/vendor/pyodide/314.0.8/ tavelin://localhost/vendor/sql.js/1.17.0/");

  // A runtime elsewhere: its origin may give scripts and be fetched from.
  auto over = resolve(kConfig, {{"TAVELIN_PYTHON_RUNTIME_URL", "http://127.0.0.1:7100/py"}});
  // For the outside runtime only the origin is listed, without "/py" or the version. The SQL
  // runtime, not overridden, keeps its narrow folder in the same directive.
  EXPECT_EQ(tavelin::runner_content_security_policy(over, "tavelin://localhost"),
            "default-src 'none'; script-src 'self' 'unsafe-eval' 'wasm-unsafe-eval' http://127.0.0.1:7100; "
            "connect-src http://127.0.0.1:7100 tavelin://localhost/vendor/sql.js/1.17.0/");
}

TEST(RuntimeSettings, TheProgramServesItsRunnersUnderThatPolicyAndItsPagesUnderTheirs) {
  auto ctx = tavelin::build_context({});
  ASSERT_TRUE(ctx) << ctx.message();
  // Gives the policy set for a path, or null where the path has none of its own. The check for
  // null comes first because the next comparison reads through the pointer.
  const auto* runners = shell::path_policy(*ctx, "/runners/python.worker-abc.js");
  ASSERT_NE(runners, nullptr);
  // The expected policy is built from the settings in use, so this checks that the context carries
  // that policy whatever the runtime addresses are.
  EXPECT_EQ(runners->csp, tavelin::runner_content_security_policy(tavelin::runtime_settings(), "tavelin://localhost"));
  EXPECT_EQ(shell::path_policy(*ctx, "/index.html"), nullptr);
  // The runtime's files lie outside "/runners/" and get no policy of their own, though the runners
  // load them.
  EXPECT_EQ(shell::path_policy(*ctx, "/vendor/pyodide/314.0.8/pyodide.mjs"), nullptr);
  // The pages' own policy is unchanged: no evaluation of code there.
  EXPECT_EQ(shell::content_security_policy(*ctx).find("unsafe-eval"), std::string::npos);
}

}  // namespace
