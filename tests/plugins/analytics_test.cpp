// The analytics plugin against a scripted HTTP host: what one event looks like on the wire, that
// nothing is sent without a project key, the id that stands for the machine, and failures.
#include "../net/loopback_server.h"
#include "plugin_fixture.h"

#include <plugins/analytics.h>

#include <cctype>

namespace {

using base::Json;
using net_test::Connection;
using net_test::LoopbackServer;
using net_test::Recorded;

constexpr const char* kMachine = "0123456789abcdef0123456789abcdef";

// `text` follows `shape`, where '9' stands for a digit, 'x' for a lower-case hex digit and any
// other character for itself.
bool shaped(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (shape[i] == '9'   ? !std::isdigit(c)
        : shape[i] == 'x' ? !(std::isdigit(c) || (c >= 'a' && c <= 'f'))
                          : text[i] != shape[i])
      return false;
  }
  return true;
}
constexpr std::string_view kUuidShape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";

struct AnalyticsTest : testing::Test {
  int status = 200;
  LoopbackServer server{[this](const Recorded&, Connection& c) { c.respond(status, "OK", {}, "{\"status\":1}"); }};
  std::shared_ptr<net::Transport> transport = std::make_shared<net::Transport>();
  plugins_test::PluginHarness h;

  void start(std::string key, base::Result<std::string> machine = std::string(kMachine)) {
    plugins::AnalyticsSettings s{server.url("/"), std::move(key), {"app_started"}, "com.tavelin.test"};
    h.start(plugins::make_analytics_plugin(
                s, [machine] { return machine; }, transport),
            {"capture", "get_config", "get_distinct_id", "identify", "alias", "reset"});
  }
  Json app_started() {
    return {{"request",
             {{"event", "app_started"},
              {"properties", {{"app_version", "1.1.12"}, {"platform", "Linux x86_64"}, {"tv_surface", "desktop"}}}}}};
  }
};

TEST(DistinctId, IsAKeyedHashOfTheMachineIdShapedLikeAUuid) {
  // BLAKE2b-128 of the machine id under the key BLAKE2b-256("tavelin-analytics-id:" + app id),
  // worked out apart from this code: the id must stay the same from one release to the next.
  EXPECT_EQ(plugins::distinct_id_for(kMachine, "com.tavelin.test"), "1f0f0e3e-8ebb-5777-38b8-50819d392997");
  EXPECT_NE(plugins::distinct_id_for(kMachine, "com.other.app"),
            plugins::distinct_id_for(kMachine, "com.tavelin.test"));
}

TEST_F(AnalyticsTest, PostsTheOneEventWithTheHashedIdAndTheProjectKey) {
  start("phc_test_project_key");
  EXPECT_EQ(h.call("capture", app_started()).error(), "");
  ASSERT_TRUE(server.wait_for_requests(1));
  const auto req = server.requests().at(0);
  EXPECT_EQ(req.request_line, "POST /capture/ HTTP/1.1");
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  const Json body = Json::parse(req.body);
  EXPECT_EQ(body["api_key"], "phc_test_project_key");
  EXPECT_EQ(body["event"], "app_started");
  EXPECT_EQ(body["distinct_id"], "1f0f0e3e-8ebb-5777-38b8-50819d392997");
  EXPECT_EQ(body["properties"], app_started()["request"]["properties"]);
  EXPECT_TRUE(shaped(body["timestamp"].get<std::string>(), "9999-99-99T99:99:99.999Z")) << body["timestamp"];
  EXPECT_EQ(req.body.find(kMachine), std::string::npos);  // the raw id never leaves

  EXPECT_EQ(h.call("get_distinct_id").value(), Json("1f0f0e3e-8ebb-5777-38b8-50819d392997"));
  EXPECT_EQ(h.call("get_config").value(), Json({{"apiHost", server.url("")}, {"enabled", true}}));
}

TEST_F(AnalyticsTest, WithoutAProjectKeyNothingIsSent) {
  start("");
  EXPECT_EQ(h.call("capture", app_started()).error(), "");
  EXPECT_EQ(h.call_as("dashboard", "capture", app_started()).error(), "");
  EXPECT_FALSE(server.wait_for_requests(1, std::chrono::milliseconds(300)));
  EXPECT_EQ(h.call("get_config").value()["enabled"], false);
}

TEST_F(AnalyticsTest, RefusesOtherEventsAndMalformedRequestsAndReportsTheHostsAnswer) {
  start("phc_key");
  EXPECT_EQ(h.call("capture", {{"request", {{"event", "$pageview"}}}}).error(),
            "Failed to send analytics event: \"$pageview\" is not an event of this program");
  EXPECT_EQ(h.call("capture", {{"request", {{"properties", Json::object()}}}}).error(),
            "invalid args `request` for command `plugin:posthog|capture`: missing field `event`");
  EXPECT_EQ(h.call("capture", {{"request", {{"event", "app_started"}, {"properties", "x"}}}}).error(),
            "invalid args `request` for command `plugin:posthog|capture`: properties: invalid type: string \"x\", "
            "expected a map");
  // The granted commands this program does not use are not there.
  EXPECT_EQ(h.call("identify", {{"distinctId", "me"}}).error(), "Command plugin:posthog|identify not found");
  EXPECT_FALSE(server.wait_for_requests(1, std::chrono::milliseconds(100)));

  status = 401;
  EXPECT_EQ(h.call("capture", app_started()).error(),
            "Failed to send analytics event: the analytics host answered 401");
}

TEST_F(AnalyticsTest, WithoutAMachineIdTheRunKeepsOneRandomId) {
  start("phc_key", base::err("no machine id"));
  const Json first = h.call("get_distinct_id").value();
  EXPECT_TRUE(shaped(first.get<std::string>(), kUuidShape)) << first;
  EXPECT_EQ(h.call("get_distinct_id").value(), first);
}

}  // namespace
