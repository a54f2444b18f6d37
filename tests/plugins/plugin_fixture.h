#pragma once
// An application over the fake shell with one plugin under test, the windows "main" and
// "dashboard" granted the plugin's commands (and `scope` as its URL patterns), and a selection
// window "capture-overlay-0" granted nothing.
#include <shell/app.h>
#include <shell/fake_backend.h>

#include <gtest/gtest.h>
#include <testing/files.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace plugins_test {

using base::Json;

struct PluginHarness {
  shell::FakeBackend* fake = nullptr;
  std::unique_ptr<shell::App> app;
  std::string plugin;

  void start(std::unique_ptr<shell::Plugin> p, std::set<std::string> commands, std::vector<std::string> scope = {}) {
    plugin = std::string(p->name());
    shell::Context ctx;
    ctx.package = {"Tavelin", "1.1.12", "com.tavelin.test", "", "tavelin"};
    shell::Capability cap;
    cap.identifier = "default";
    cap.windows = {"main", "dashboard"};
    cap.commands = {{plugin, std::move(commands)}};
    if (!scope.empty()) cap.url_scopes = {{plugin, std::move(scope)}};
    ctx.permissions.capabilities.push_back(cap);
    auto backend = std::make_unique<shell::FakeBackend>();
    fake = backend.get();
    shell::AppBuilder builder;
    builder.plugin(std::move(p));
    auto built = builder.build(std::move(ctx), std::move(backend));
    ASSERT_TRUE(built) << built.message();
    app = std::move(built).value();
    for (const char* label : {"main", "dashboard", "capture-overlay-0"}) {
      shell::WindowConfig wc;
      wc.label = label;
      ASSERT_TRUE(app->create_window(wc));
    }
  }

  // Calls plugin:NAME|cmd as the page of `label` and waits for the one reply.
  shell::FakeReply call_as(std::string_view label, const std::string& cmd, Json args = Json::object()) {
    auto r = fake->invoke(*app, label, "plugin:" + plugin + "|" + cmd, std::move(args));
    EXPECT_TRUE(fake->run_until([&] { return r.done(); }, std::chrono::seconds(15))) << cmd;
    EXPECT_EQ(r.replies(), 1) << cmd;
    return r;
  }
  shell::FakeReply call(const std::string& cmd, Json args = Json::object()) {
    return call_as("main", cmd, std::move(args));
  }
};

using tavelin::testing::TempDir;

}  // namespace plugins_test
