// The six commands through the command table of a fake shell, for what the end-to-end tests
// cannot vary: the environment the service settings come from and the machine identifier.
#include "../net/loopback_server.h"

#include <api/commands.h>
#include <api/machine_id.h>
#include <net/transport.h>
#include <shell/app.h>
#include <shell/fake_backend.h>
#include <tavelin/command/table.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using base::Json;
using net_test::Connection;
using net_test::LoopbackServer;
using net_test::Recorded;

namespace {

constexpr const char* kEndpointText =
    "APP_ENDPOINT environment variable not set. Please ensure it's set during the build process.";
constexpr const char* kKeyText =
    "API_ACCESS_KEY environment variable not set. Please ensure it's set during the build process.";

// The app takes ownership of the backend, so fake is a borrowed pointer that is good only while
// app lives. The server is declared last and therefore destroyed first, while app and transport
// still exist.
struct ServiceCommands : testing::Test {
  shell::FakeBackend* fake = nullptr;
  std::unique_ptr<shell::App> app;
  std::shared_ptr<api::SimulatedMachineId> machine = std::make_shared<api::SimulatedMachineId>("mid-1");
  std::shared_ptr<net::Transport> transport = std::make_shared<net::Transport>();
  // Answers every request with a config whose upstream is this server, and 200 {} otherwise.
  LoopbackServer server{[this](const Recorded& r, Connection& c) {
    if (r.target.find("/api/response") != std::string::npos) {
      // The address is put together when a request arrives, because the server is still being
      // constructed when the lambda is made.
      c.respond(200, "OK", {}, R"({"url":")" + server_url("/up") + R"(","user_token":"t","model":"m","body":""})");
    } else if (r.target == "/up") {
      // Lets the chat get its configuration and then fail upstream, the path on which an error
      // report could follow.
      c.respond(500, "Internal Server Error", {}, "upstream down");
    } else {
      // Valid JSON without the expected fields, hence the decoding errors that the tests below
      // expect from models and prompts.
      c.respond(200, "OK", {}, "{}");
    }
  }};
  std::string server_url(std::string_view path) { return server.url(path); }

  // Clears both variables first, so that values from the developer's own environment cannot leak
  // in. Tests may set them afterwards because the commands read them when they run.
  void SetUp() override {
    unsetenv("APP_ENDPOINT");
    unsetenv("API_ACCESS_KEY");
    auto table = std::make_shared<tavelin::CommandTable>();
    api::register_service_commands(*table);
    shell::Context ctx;
    ctx.package = {"Tavelin", "1.1.12", "com.tavelin.test", "", "tavelin"};
    auto backend = std::make_unique<shell::FakeBackend>();
    // Taken before the move below, after which backend is null.
    fake = backend.get();
    shell::AppBuilder builder;
    builder.manage(transport);
    builder.plugin(api::make_machine_id_plugin(machine));
    builder.invoke_handler([table](shell::App& a, shell::Invocation& inv) { return table->dispatch(a, inv); });
    auto built = builder.build(std::move(ctx), std::move(backend));
    ASSERT_TRUE(built) << built.message();
    app = std::move(built).value();
    shell::WindowConfig wc;
    wc.label = "main";
    ASSERT_TRUE(app->create_window(wc));
  }
  void TearDown() override {
    unsetenv("APP_ENDPOINT");
    unsetenv("API_ACCESS_KEY");
  }
  // An empty base still sets the variable, which is a different case from a missing one: it ends
  // in a builder error, not in kEndpointText.
  void settings(std::string base, std::string key = "k") {
    setenv("APP_ENDPOINT", base.c_str(), 1);
    setenv("API_ACCESS_KEY", key.c_str(), 1);
  }
  // Runs the fake's loop until the reply is there, for at most ten seconds. On a timeout the test
  // is marked failed but goes on with the unfinished reply.
  shell::FakeReply call(std::string cmd, Json args = Json::object()) {
    auto r = fake->invoke(*app, "main", std::move(cmd), std::move(args));
    EXPECT_TRUE(fake->run_until([&] { return r.done(); }, std::chrono::seconds(10)));
    return r;
  }
  // The requests that arrived for `path`, after a moment for any detached report.
  std::vector<Recorded> arrived(std::string_view path,
                                std::chrono::milliseconds settle = std::chrono::milliseconds(300)) {
    // A detached report may arrive after the command's reply, so a test that expects none has to
    // wait. Zero is enough for a request that the reply itself depended on.
    std::this_thread::sleep_for(settle);
    std::vector<Recorded> out;
    for (auto& r : server.requests()) {
      // A substring match, so "/" finds every request and an empty result for it means that
      // nothing was sent.
      if (r.target.find(path) != std::string::npos) out.push_back(r);
    }
    return out;
  }
};

// Each command gets just the arguments the table insists on, so that the settings are the first
// thing that can fail.
const std::vector<std::pair<std::string, Json>> kCommands = {
    {"fetch_models", Json::object()},
    {"fetch_prompts", Json::object()},
    {"create_system_prompt", {{"userPrompt", "x"}}},
    {"get_activity", Json::object()},
    {"chat_stream_response", {{"userMessage", "hi"}}},
    {"transcribe_audio", {{"audioBase64", ""}}},
};

// Fixes the order of the checks: with both variables missing the endpoint is named, and the key
// only once the endpoint is readable.
TEST_F(ServiceCommands, MissingSettingsEndEveryCommandBeforeAnythingIsSent) {
  for (const auto& [cmd, args] : kCommands) EXPECT_EQ(call(cmd, args).error(), kEndpointText) << cmd;
  setenv("API_ACCESS_KEY", "k", 1);
  setenv("APP_ENDPOINT", "\xff\xfe", 1);  // not valid Unicode: as good as missing
  for (const auto& [cmd, args] : kCommands) EXPECT_EQ(call(cmd, args).error(), kEndpointText) << cmd;
  unsetenv("API_ACCESS_KEY");
  setenv("APP_ENDPOINT", server.url("").c_str(), 1);
  for (const auto& [cmd, args] : kCommands) EXPECT_EQ(call(cmd, args).error(), kKeyText) << cmd;
  EXPECT_TRUE(arrived("/").empty());
}

TEST_F(ServiceCommands, AnUnusableBaseAddressOrKeyIsABuilderError) {
  settings("");
  EXPECT_EQ(call("get_activity").error(), "Failed to request activity: builder error");
  EXPECT_EQ(call("fetch_prompts").error(), "Failed to make prompts request: builder error");
  EXPECT_EQ(call("fetch_models").error(), "Failed to make models request: builder error");
  EXPECT_EQ(call("create_system_prompt", {{"userPrompt", "x"}}).error(),
            "Failed to make system prompt request: builder error");
  EXPECT_EQ(call("chat_stream_response", {{"userMessage", "hi"}}).error(), "Failed to fetch API config: builder error");
  // Here the address is usable and the key is not: a line break cannot stand in a header value, so
  // the request fails while it is being built.
  settings(server.url(""), "line\nbreak");
  EXPECT_EQ(call("fetch_prompts").error(), "Failed to make prompts request: builder error");
  EXPECT_EQ(call("get_activity").error(), "Failed to request activity: builder error");
  EXPECT_TRUE(arrived("/").empty());
}

// An identifier that was read but is empty, unlike the unreadable one in the next test. Only the
// activity request refuses it; models, prompt and chat go ahead.
TEST_F(ServiceCommands, AnEmptyMachineIdentifier) {
  settings(server.url(""));
  machine->set("");
  EXPECT_EQ(call("get_activity").error(), "Machine identifier unavailable");
  EXPECT_TRUE(arrived("/api/activity", std::chrono::milliseconds(0)).empty());
  // Sent as an empty header by the requests that carry it.
  EXPECT_EQ(call("fetch_models").error(), "Failed to parse models response: error decoding response body");
  // at(0) throws when nothing arrived, so this checks the sending as well as the header.
  EXPECT_EQ(arrived("/api/models", std::chrono::milliseconds(0)).at(0).header("machine_id"), "");
  EXPECT_EQ(call("create_system_prompt", {{"userPrompt", "x"}}).error(),
            "Failed to parse system prompt response: error decoding response body");
  EXPECT_EQ(arrived("/api/prompt", std::chrono::milliseconds(0)).at(0).header("machine_id"), "");
  // The chat's upstream fails, but with no identifier no report is sent.
  EXPECT_EQ(call("chat_stream_response", {{"userMessage", "hi"}}).error(),
            "Something went wrong. Please try switching to a different model or contact support.");
  EXPECT_EQ(arrived("/api/response", std::chrono::milliseconds(0)).at(0).header("machine_id"), "");
  // Keeps the default wait, since a report sent in the background would come after the chat's
  // error.
  EXPECT_TRUE(arrived("/api/error").empty());
}

// With nullopt the read itself fails, and the commands that need the identifier stop before
// sending, each with its own prefix.
TEST_F(ServiceCommands, AMachineIdentifierThatCannotBeRead) {
  settings(server.url(""));
  machine->set(std::nullopt);
  EXPECT_EQ(call("get_activity").error(), "Machine identifier unavailable");
  EXPECT_EQ(call("create_system_prompt", {{"userPrompt", "x"}}).error(),
            "Failed to make system prompt request: Machine identifier unavailable");
  EXPECT_EQ(call("chat_stream_response", {{"userMessage", "hi"}}).error(),
            "Failed to fetch API config: Machine identifier unavailable");
  EXPECT_EQ(call("transcribe_audio", {{"audioBase64", ""}}).error(),
            "Failed to fetch API config: Machine identifier unavailable");
  // Has to come before the fetch_models call, which does send a request.
  EXPECT_TRUE(arrived("/").empty());
  // The model catalogue still asks, with an empty identifier.
  call("fetch_models");
  EXPECT_EQ(arrived("/api/models", std::chrono::milliseconds(0)).at(0).header("machine_id"), "");
}

// The settings are valid here, so the arguments alone are at fault. History is passed as a string
// holding JSON, which is why a real array is refused.
TEST_F(ServiceCommands, ArgumentErrorsComeFromTheTable) {
  settings(server.url(""));
  EXPECT_EQ(call("chat_stream_response", Json::object()).error(),
            "invalid args `userMessage` for command `chat_stream_response`: command chat_stream_response missing "
            "required key "
            "userMessage");
  EXPECT_EQ(call("chat_stream_response", {{"userMessage", "x"}, {"history", Json::array()}}).error(),
            "invalid args `history` for command `chat_stream_response`: invalid type: sequence, expected a string");
  EXPECT_EQ(call("transcribe_audio", {{"audioBase64", 5}}).error(),
            "invalid args `audioBase64` for command `transcribe_audio`: invalid type: integer `5`, expected a string");
  EXPECT_TRUE(arrived("/").empty());
}

}  // namespace

TEST(LinuxMachineId, ReadsTheFirstFileThereTrimmed) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/machine-id-XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  const std::filesystem::path dir = tmpl;
  { std::ofstream(dir / "dbus") << "  from-dbus\n"; }
  // The paths are tried in order and a missing file is passed over, so the second one answers,
  // without its blanks and line feed.
  api::LinuxMachineId only_second({dir / "missing", dir / "dbus"});
  EXPECT_EQ(only_second.read().value(), "from-dbus");
  { std::ofstream(dir / "etc") << "abc123\n"; }
  // Now both files exist and the earlier path wins.
  api::LinuxMachineId both({dir / "etc", dir / "dbus"});
  EXPECT_EQ(both.read().value(), "abc123");
  api::LinuxMachineId none({dir / "a", dir / "b"});
  // No file at all is a failed read, not an empty identifier.
  EXPECT_FALSE(none.read());
  std::filesystem::remove_all(dir);
}
