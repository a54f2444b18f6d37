// The analytics settings: build values, overrides that are used, and overrides that are not.
#include <tavelin/startup/analytics_settings.h>
#include <tavelin/startup/context.h>

#include <gtest/gtest.h>

#include <map>

namespace {

// Each key in env is the name of a variable and a missing key gives null, so a test lists just the
// variables it sets. The pointers handed out lead into env, this function's own copy, which lives
// until the resolver has returned.
tavelin::AnalyticsSettings resolve(const base::Json& conf, std::map<std::string, std::string> env,
                                   std::vector<std::string>* notes = nullptr) {
  return tavelin::resolve_analytics_settings(
      conf,
      [&](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
      },
      notes);
}

TEST(AnalyticsSettings, TheBuildSendsNothingUntilAKeyIsGiven) {
  const base::Json conf = base::Json::parse(tavelin::embedded_app_config());
  auto built = resolve(conf, {});
  EXPECT_EQ(built.project_key, "");
  EXPECT_TRUE(built.host.starts_with("https://")) << built.host;

  std::vector<std::string> notes;
  // Both values pass, so they replace the build's values unchanged and notes stays empty.
  auto over = resolve(conf, {{"TAVELIN_ANALYTICS_HOST", "http://127.0.0.1:9"}, {"TAVELIN_ANALYTICS_KEY", "phc_abc"}},
                      &notes);
  EXPECT_EQ(over.host, "http://127.0.0.1:9");
  EXPECT_EQ(over.project_key, "phc_abc");
  EXPECT_TRUE(notes.empty());
}

TEST(AnalyticsSettings, AnUnusableOverrideIsRefusedWithoutRepeatingTheKey) {
  const base::Json conf = {{"analytics", {{"host", "https://events.example"}, {"projectKey", "phc_built"}}}};
  std::vector<std::string> notes;
  // The host fails on its scheme, the key on its blank and its line break. Each falls back to its
  // own build value.
  auto s = resolve(conf, {{"TAVELIN_ANALYTICS_HOST", "file:///tmp/x"}, {"TAVELIN_ANALYTICS_KEY", "phc secret\n"}},
                   &notes);
  EXPECT_EQ(s.host, "https://events.example");
  EXPECT_EQ(s.project_key, "phc_built");
  // The whole list is compared, so order counts: host first, then key. The key's note names the
  // variable but quotes no key, neither the refused one nor the built one.
  EXPECT_EQ(
      notes,
      (std::vector<std::string>{
          "TAVELIN_ANALYTICS_HOST is not an http(s) address with a host; using the built-in https://events.example",
          "TAVELIN_ANALYTICS_KEY holds blanks or control characters; it is not used"}));
}

}  // namespace
