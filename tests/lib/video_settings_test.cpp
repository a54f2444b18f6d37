// Where lesson videos come from: origins taken or refused, and the page policy naming them only
// when they are set.
#include <shell/config.h>
#include <tavelin/startup/context.h>
#include <tavelin/startup/video_settings.h>

#include <gtest/gtest.h>

namespace {

using tavelin::VideoSettings;

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(VideoSettings, HostsAreOriginsOrUnset) {
  struct Case {
    const char* value;
    const char* origin;  // "" = unset
    bool noted;
  };
  const std::vector<Case> cases = {
      {"https://i.ytimg.com", "https://i.ytimg.com", false},
      {"https://Thumbs.Example:8443/", "https://thumbs.example:8443", false},
      {"", "", false},                          // left empty on purpose
      {"https://thumbs.example/vi", "", true},  // more than an origin
      {"ftp://thumbs.example", "", true},
      {"thumbs.example", "", true},
      {"https://thumbs.example; script-src *", "", true},  // must not be able to extend the policy
      {"https://thumbs.example 'unsafe-inline'", "", true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> notes;
    const auto config = base::Json{{"videos", {{"thumbnailsUrl", c.value}, {"playerUrl", c.value}}}};
    const VideoSettings s = tavelin::resolve_video_settings(config, &notes);
    EXPECT_EQ(s.thumbnails_url, c.origin) << c.value;
    EXPECT_EQ(s.player_url, c.origin) << c.value;
    if (c.noted) {
      EXPECT_EQ(notes, (std::vector<std::string>{"videos.thumbnailsUrl is not an http(s) origin; left unset",
                                                 "videos.playerUrl is not an http(s) origin; left unset"}))
          << c.value;
    } else {
      EXPECT_TRUE(notes.empty()) << c.value;
    }
  }

  // No section, or values that are not texts: nothing set, nothing to say.
  std::vector<std::string> notes;
  EXPECT_EQ(tavelin::resolve_video_settings(base::Json::object(), &notes).player_url, "");
  const auto odd =
      tavelin::resolve_video_settings(base::Json{{"videos", {{"thumbnailsUrl", 3}, {"playerUrl", nullptr}}}}, &notes);
  EXPECT_EQ(odd.thumbnails_url, "");
  EXPECT_EQ(odd.player_url, "");
  EXPECT_TRUE(notes.empty());
}

TEST(VideoSettings, TheProgramsPagePolicyNamesTheConfiguredHosts) {
  const auto& s = tavelin::video_settings();
  // The program is built with both hosts set.
  ASSERT_FALSE(s.thumbnails_url.empty());
  ASSERT_FALSE(s.player_url.empty());
  auto ctx = tavelin::build_context({});
  ASSERT_TRUE(ctx) << ctx.message();
  EXPECT_EQ(ctx->image_sources, (std::vector<std::string>{s.thumbnails_url}));
  EXPECT_EQ(ctx->frame_sources, (std::vector<std::string>{s.player_url}));
  const std::string csp = shell::content_security_policy(*ctx);
  EXPECT_NE(csp.find("; img-src 'self' data: blob: " + s.thumbnails_url + ";"), std::string::npos) << csp;
  EXPECT_NE(csp.find("; frame-src 'self' " + s.player_url + ";"), std::string::npos) << csp;
  // Neither host is named anywhere else.
  EXPECT_EQ(occurrences(csp, s.thumbnails_url), 1u) << csp;
  EXPECT_EQ(occurrences(csp, s.player_url), 1u) << csp;
}

}  // namespace
