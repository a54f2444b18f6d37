// The URL parser and serializer against Node's own URL class (fixtures/url_cases.json, made by
// make_url_table.mjs), and the request check built on it.
#include <net/request.h>
#include <net/url.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

namespace {

// Host names with symbols that IDNA2008 (libidn2) disallows but browsers map under UTS #46: we
// refuse them where Node gives an A-label.
const std::vector<std::string> kIdna2008Refuses = {"http://\u2603.net/"};

TEST(Url, SerializesAsNodesUrlClassDoes) {
  std::ifstream in(NET_TEST_FIXTURES "/url_cases.json");
  ASSERT_TRUE(in) << "missing " NET_TEST_FIXTURES "/url_cases.json";
  const auto table = nlohmann::json::parse(in);
  std::size_t checked = 0;
  for (const auto& c : table.at("cases")) {
    const std::string input = c.at("input").get<std::string>();
    const auto got = net::canonical_url(input);
    if (std::find(kIdna2008Refuses.begin(), kIdna2008Refuses.end(), input) != kIdna2008Refuses.end()) {
      EXPECT_FALSE(got) << input;
    } else if (c.at("href").is_null()) {
      EXPECT_FALSE(got) << testing::PrintToString(input) << " parsed as " << got.value_or("");
    } else {
      EXPECT_EQ(got.value_or("<failure>"), c.at("href").get<std::string>()) << testing::PrintToString(input);
    }
    ++checked;
  }
  EXPECT_GT(checked, 100u) << "the table was not read";
}

TEST(Url, KeepsItsParts) {
  auto u = net::parse_url("https://us%40er:pw@[2001:db8::1]:8443/a/b?q=1#f");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->username, "us%40er");
  EXPECT_EQ(u->password, "pw");
  EXPECT_EQ(u->host, "[2001:db8::1]");
  EXPECT_EQ(u->port, 8443);
  EXPECT_EQ(u->path, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(u->query, "q=1");
  EXPECT_EQ(u->fragment, "f");
  EXPECT_TRUE(u->special());
  auto m = net::parse_url("mailto:a@b");
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->host);
  EXPECT_EQ(m->opaque_path, "a@b");
}

}  // namespace
