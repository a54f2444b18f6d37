#include <page_policy.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell::gtk {
namespace {

constexpr std::string_view kOrigin = "app://localhost";

TEST(PagePolicy, AnAddressIsAtAnOriginOnlyWhenNothingButAPathQueryOrFragmentFollows) {
  struct Case {
    std::string_view uri;
    std::string_view origin;
    bool at;
  };
  const Case cases[] = {
      {"app://localhost", kOrigin, true},
      {"app://localhost/", kOrigin, true},
      {"app://localhost/index.html?x=1#top", kOrigin, true},
      {"app://localhost?x", kOrigin, true},
      {"app://localhost#x", kOrigin, true},
      // Another host that only starts with ours, a port, a user part, another scheme.
      {"app://localhost.evil.test/", kOrigin, false},
      {"app://localhost:8080/", kOrigin, false},
      {"app://localhost@evil.test/", kOrigin, false},
      {"apps://localhost/", kOrigin, false},
      {"http://localhost/", kOrigin, false},
      {"", kOrigin, false},
      {"about:blank", kOrigin, false},
      // An origin with a port is matched as given.
      {"http://127.0.0.1:5173/src/main.tsx", "http://127.0.0.1:5173", true},
      {"http://127.0.0.1:51730/", "http://127.0.0.1:5173", false},
      // No origin: nothing is at it.
      {"app://localhost/", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(at_origin(c.uri, c.origin), c.at) << c.uri << " at " << c.origin;
}

TEST(PagePolicy, FramesLoadOnlyTheProgramEmptyPagesAndTheFrameSources) {
  const std::vector<std::string> sources = {"https://player.test", "http://127.0.0.1:8123"};
  struct Case {
    std::string_view uri;
    Navigation verdict;
  };
  const Case cases[] = {
      {"app://localhost/index.html", Navigation::allow},
      {"app://localhost/tutorials/coding?x=1", Navigation::allow},
      {"about:blank", Navigation::allow},
      {"about:srcdoc", Navigation::allow},
      {"https://player.test/embed/abcdefghijk?autoplay=1", Navigation::allow},
      {"http://127.0.0.1:8123/frame.html", Navigation::allow},
      // A host that only looks like a source, or a source's host over another scheme or port.
      {"https://player.test.evil.test/embed/x", Navigation::refuse},
      {"http://player.test/embed/x", Navigation::refuse},
      {"http://127.0.0.1:8124/frame.html", Navigation::refuse},
      {"https://evil.test/", Navigation::refuse},
      {"file:///root/.bashrc", Navigation::refuse},
      {"javascript:alert(1)", Navigation::refuse},
      {"about:config", Navigation::refuse},
      // Only the program's own bytes are saved: a frame's blob or any data: address is not.
      {"blob:app://localhost/0b6e3f4c-1f44-4b5e-9b1a-3b0ad1b0c0de", Navigation::download},
      {"blob:https://player.test/0b6e3f4c-1f44-4b5e-9b1a-3b0ad1b0c0de", Navigation::refuse},
      {"blob:null/0b6e3f4c-1f44-4b5e-9b1a-3b0ad1b0c0de", Navigation::refuse},
      {"blob:app://localhost.evil.test/0b6e3f4c", Navigation::refuse},
      {"data:text/plain,hello", Navigation::refuse},
      {"data:application/x-sh;base64,ZWNobyBoaQo=", Navigation::refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(navigation_verdict(c.uri, kOrigin, sources), c.verdict) << c.uri;
  // Without frame sources, no other origin loads at all.
  EXPECT_EQ(navigation_verdict("https://player.test/embed/x", kOrigin, {}), Navigation::refuse);
}

TEST(PagePolicy, TheWindowShowsOnlyTheProgramsPagesAndNoFrameHoldsOne) {
  struct Case {
    std::string_view uri;
    bool main_frame;
    bool allowed;
  };
  const Case cases[] = {
      {"app://localhost/index.html", true, true},
      {"https://player.test/embed/x", true, false},
      {"app://localhost.evil.test/", true, false},
      {"https://player.test/embed/x", false, true},
      {"app://localhost/index.html", false, false},
      {"app://localhost/assets/logo.svg", false, false},
      {"app://localhost", false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(document_allowed(c.uri, c.main_frame, kOrigin), c.allowed)
        << c.uri << (c.main_frame ? " (page)" : " (frame)");
}

}  // namespace
}  // namespace shell::gtk
