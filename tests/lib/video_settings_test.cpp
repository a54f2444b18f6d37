// Where lesson videos come from: origins taken or refused, and the page policy naming them only
// when they are set.
#include <shell/config.h>
#include <tavelin/startup/context.h>
#include <tavelin/startup/video_settings.h>

#include <gtest/gtest.h>

namespace {

using tavelin::VideoSettings;

// Null for whatever name is asked means no variable is set, so the cases using this lookup depend
// on the config alone.
const char* no_environment(const char*) { return nullptr; }

// Counts matches that don't overlap, because each search resumes just past the previous match:
// "aa" is found twice in "aaaa". The part must not be empty, since the search would then stay in
// place and the loop would not end.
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
    // The same value goes under both keys, so each row checks both fields, and a refused value
    // must produce one note for each.
    const auto config = base::Json{{"videos", {{"thumbnailsUrl", c.value}, {"playerUrl", c.value}}}};
    const VideoSettings s = tavelin::resolve_video_settings(config, no_environment, &notes);
    EXPECT_EQ(s.thumbnails_url, c.origin) << c.value;
    EXPECT_EQ(s.player_url, c.origin) << c.value;
    if (c.noted) {
      // The whole list is compared, so the order counts too: the thumbnails' note comes before the
      // player's.
      EXPECT_EQ(notes, (std::vector<std::string>{"videos.thumbnailsUrl is not an http(s) origin; left unset",
                                                 "videos.playerUrl is not an http(s) origin; left unset"}))
          << c.value;
    } else {
      EXPECT_TRUE(notes.empty()) << c.value;
    }
  }

  // No section, or values that are not texts: nothing set, nothing to say.
  std::vector<std::string> notes;
  EXPECT_EQ(tavelin::resolve_video_settings(base::Json::object(), no_environment, &notes).player_url, "");
  // A number and a null are treated as not given rather than as bad origins. The notes list is
  // shared with the call above, so the last check covers both calls.
  const auto odd = tavelin::resolve_video_settings(base::Json{{"videos",
                                                               {{"thumbnailsUrl", 3}, {"playerUrl", nullptr}}}},
                                                   no_environment, &notes);
  EXPECT_EQ(odd.thumbnails_url, "");
  EXPECT_EQ(odd.player_url, "");
  EXPECT_TRUE(notes.empty());
}

TEST(VideoSettings, ThePlayersHostMayBeReplacedAtStartByAnotherOrigin) {
  const auto config = base::Json{
      {"videos", {{"thumbnailsUrl", "https://i.ytimg.com"}, {"playerUrl", "https://player.test"}}}};
  struct Case {
    const char* value;  // null = unset
    const char* player;
    bool noted;
  };
  // An empty variable acts like an unset one, and a trailing slash is dropped as it is for config
  // values. A refused value leaves the configured player in place and adds one note.
  const std::vector<Case> cases = {
      {nullptr, "https://player.test", false},
      {"", "https://player.test", false},
      {"http://127.0.0.1:8123", "http://127.0.0.1:8123", false},
      {"http://127.0.0.1:8123/", "http://127.0.0.1:8123", false},
      {"http://127.0.0.1:8123/embed", "https://player.test", true},
      {"https://player.test; frame-src *", "https://player.test", true},
      {"file:///tmp/player", "https://player.test", true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> notes;
    // The lookup answers for one name only and passes a null row through as unset, so the
    // thumbnails' host has to come from the config.
    const VideoSettings s = tavelin::resolve_video_settings(
        config,
        [&](const char* name) { return std::string_view(name) == "TAVELIN_VIDEO_PLAYER_URL" ? c.value : nullptr; },
        &notes);
    EXPECT_EQ(s.player_url, c.player) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(s.thumbnails_url, "https://i.ytimg.com") << "the thumbnails' host stays";
    EXPECT_EQ(notes.size(), c.noted ? 1u : 0u) << (c.value ? c.value : "(unset)");
  }
}

TEST(VideoSettings, TheProgramsPagePolicyNamesTheConfiguredHosts) {
  const auto& s = tavelin::video_settings();
  // The program is built with both hosts set.
  ASSERT_FALSE(s.thumbnails_url.empty());
  // Both hosts must be non-empty before they are counted below, because occurrences() can't finish
  // on an empty part.
  ASSERT_FALSE(s.player_url.empty());
  auto ctx = tavelin::build_context({});
  ASSERT_TRUE(ctx) << ctx.message();
  EXPECT_EQ(ctx->image_sources, (std::vector<std::string>{s.thumbnails_url}));
  EXPECT_EQ(ctx->frame_sources, (std::vector<std::string>{s.player_url}));
  const std::string csp = shell::content_security_policy(*ctx);
  // The text runs from the separator before the directive to the semicolon after it, so an extra
  // source in the list would fail the match.
  EXPECT_NE(csp.find("; img-src 'self' data: blob: " + s.thumbnails_url + ";"), std::string::npos) << csp;
  EXPECT_NE(csp.find("; frame-src 'self' " + s.player_url + ";"), std::string::npos) << csp;
  // Neither host is named anywhere else.
  EXPECT_EQ(occurrences(csp, s.thumbnails_url), 1u) << csp;
  // The two hosts have to differ for these counts to hold: the same text in both directives would
  // be found twice.
  EXPECT_EQ(occurrences(csp, s.player_url), 1u) << csp;
}

}  // namespace
