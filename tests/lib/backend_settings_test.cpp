// The backend settings: build values, environment overrides that are used or refused, and the
// origins the page's content policy lets it connect to.
#include <shell/config.h>
#include <tavelin/startup/backend_settings.h>
#include <tavelin/startup/context.h>

#include <gtest/gtest.h>

#include <map>

namespace {

using tavelin::BackendSettings;

// The 7 in reviewSites is the entry that is no text; the services test expects it to be dropped
// and the order of the other two to stay.
const base::Json kConfig = base::Json::parse(R"({"backend": {
  "url": "http://127.0.0.1:54321",
  "functionsUrl": "http://127.0.0.1:54321/functions/v1",
  "publishableKey": "tavelin-local-publishable-key"},
  "services": {
  "openaiUrl": "https://api.openai.com",
  "firecrawlUrl": "https://api.firecrawl.dev",
  "rawFilesUrl": "https://raw.githubusercontent.com",
  "reviewSites": ["glassdoor.com", 7, "levels.fyi"]}})");

// Looks names up in env the way a process environment would answer: null for a name that is not
// there, a pointer to an empty text for one set to "". The resolver has to treat both as no
// override. The pointers stay good for the whole call because env is this function's own copy.
// Without a notes argument the resolver gets null and must still work.
BackendSettings resolve(std::map<std::string, std::string> env, std::vector<std::string>* notes = nullptr) {
  return tavelin::resolve_backend_settings(
      kConfig,
      [&](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
      },
      notes);
}

TEST(BackendSettings, BuildValuesUnlessTheEnvironmentSaysOtherwise) {
  auto built = resolve({});
  EXPECT_EQ(built.url, "http://127.0.0.1:54321");
  EXPECT_EQ(built.functions_url, "http://127.0.0.1:54321/functions/v1");
  EXPECT_EQ(built.publishable_key, "tavelin-local-publishable-key");

  std::vector<std::string> notes;
  auto over = resolve({{"TAVELIN_BACKEND_URL", "https://abc.backend.example"},
                       {"TAVELIN_FUNCTIONS_URL", "https://abc.functions.example/v1/"},
                       {"TAVELIN_BACKEND_KEY", "pk_live_0123456789"}},
                      &notes);
  EXPECT_EQ(over.url, "https://abc.backend.example");
  // An address that is accepted is kept as written, closing slash included, so code that adds a
  // path to it has to cope with both forms.
  EXPECT_EQ(over.functions_url, "https://abc.functions.example/v1/");
  EXPECT_EQ(over.publishable_key, "pk_live_0123456789");
  EXPECT_TRUE(notes.empty());

  // An empty variable is no override.
  EXPECT_EQ(resolve({{"TAVELIN_BACKEND_URL", ""}}).url, "http://127.0.0.1:54321");
}

TEST(BackendSettings, OutsideServicesFromTheBuildOrTheEnvironment) {
  auto built = resolve({});
  EXPECT_EQ(built.openai_url, "https://api.openai.com");
  EXPECT_EQ(built.firecrawl_url, "https://api.firecrawl.dev");
  EXPECT_EQ(built.raw_files_url, "https://raw.githubusercontent.com");
  // Only texts are sites.
  EXPECT_EQ(built.review_sites, (std::vector<std::string>{"glassdoor.com", "levels.fyi"}));

  std::vector<std::string> notes;
  // Each variable is judged by itself: the address with the javascript scheme is refused and
  // noted, while the two good ones beside it are still used.
  auto over = resolve({{"TAVELIN_OPENAI_URL", "http://127.0.0.1:7001"},
                       {"TAVELIN_FIRECRAWL_URL", "http://127.0.0.1:7002/"},
                       {"TAVELIN_RAW_FILES_URL", "javascript:alert(1)"}},
                      &notes);
  EXPECT_EQ(over.openai_url, "http://127.0.0.1:7001");
  EXPECT_EQ(over.firecrawl_url, "http://127.0.0.1:7002/");
  EXPECT_EQ(over.raw_files_url, "https://raw.githubusercontent.com");
  EXPECT_EQ(notes,
            (std::vector<std::string>{"TAVELIN_RAW_FILES_URL is not an http(s) address with a host; using the built-in "
                                      "https://raw.githubusercontent.com"}));

  // A configuration without the section leaves them empty; the pages then have no such service.
  auto bare = tavelin::resolve_backend_settings(
      base::Json::parse(R"({"backend": {}})"), [](const char*) { return nullptr; }, nullptr);
  EXPECT_EQ(bare.openai_url, "");
  EXPECT_TRUE(bare.review_sites.empty());
}

TEST(BackendSettings, AnUnusableOverrideKeepsTheBuildValueAndSaysSo) {
  std::vector<std::string> notes;
  // Three ways to be unusable: a scheme other than http or https, no scheme at all, and a key with
  // a line break. Sent in a header, that break would end the line and make "X-Injected: 1" a
  // header of its own.
  auto s = resolve({{"TAVELIN_BACKEND_URL", "ftp://files.example"},
                    {"TAVELIN_FUNCTIONS_URL", "functions.example/v1"},
                    {"TAVELIN_BACKEND_KEY", "key\r\nX-Injected: 1"}},
                   &notes);
  EXPECT_EQ(s.url, "http://127.0.0.1:54321");
  EXPECT_EQ(s.functions_url, "http://127.0.0.1:54321/functions/v1");
  EXPECT_EQ(s.publishable_key, "tavelin-local-publishable-key");
  // Notes come in the order address, functions address, key, whichever order the map holds the
  // variables in. They quote the build value now in use, not the refused text.
  EXPECT_EQ(notes,
            (std::vector<std::string>{
                "TAVELIN_BACKEND_URL is not an http(s) address with a host; using the built-in http://127.0.0.1:54321",
                "TAVELIN_FUNCTIONS_URL is not an http(s) address with a host; using the built-in "
                "http://127.0.0.1:54321/functions/v1",
                "TAVELIN_BACKEND_KEY cannot be sent in a header; using the built-in tavelin-local-publishable-key"}));
}

TEST(BackendSettings, OriginsOfAddresses) {
  struct Case {
    std::string url, origin;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:54321/functions/v1", "http://127.0.0.1:54321"},
      {"HTTPS://Abc.Example.COM", "https://abc.example.com"},
      {"https://user:pw@host.example:8443/x?y#z", "https://host.example:8443"},
      {"https://[::1]:9000/", "https://[::1]:9000"},
      {"ftp://host/", ""},
      {"host.example/x", ""},
      {"https://", ""},
      {"https://a.example; script-src *", ""},  // must not be able to extend the content policy
      {"https://a.example 'unsafe-inline'", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(tavelin::http_origin(c.url), c.origin) << c.url;
}

TEST(BackendSettings, ThePagesMayConnectToTheBackendsOrigins) {
  auto ctx = tavelin::build_context({});
  ASSERT_TRUE(ctx) << ctx.message();
  // The expected origins are worked out from the settings in use, not written here, so the test
  // does not depend on particular addresses.
  const auto& s = tavelin::backend_settings();
  const std::string csp = shell::content_security_policy(*ctx);
  // Without a connect-src directive, find gives npos and substr throws, so the test fails there
  // and does not go on to search the whole policy.
  const auto connect = csp.substr(csp.find("connect-src"));
  EXPECT_NE(connect.find(tavelin::http_origin(s.url)), std::string::npos) << csp;
  EXPECT_NE(connect.find(tavelin::http_origin(s.functions_url)), std::string::npos) << csp;
}

}  // namespace
