// The plugin and the file commands inside a shell App on the fake backend.
#include <tavelin/sql_plugin.h>

#include <shell/app.h>
#include <shell/fake_backend.h>

#include <gtest/gtest.h>

#include <fstream>

#include "file_commands.h"
#include "temp_dir.h"

namespace tavelin {
namespace {

using base::Json;

shell::Context test_context() {
  shell::Context ctx;
  ctx.package = {"Tavelin", "1.1.12", "com.tavelin.test", "desc", "tavelin"};
  shell::Capability cap;
  cap.identifier = "default";
  cap.windows = {"main", "dashboard"};
  cap.commands = {{"sql", {"load", "execute", "select", "close"}}};
  ctx.permissions.capabilities.push_back(cap);
  return ctx;
}

struct PluginFixture : ::testing::Test {
  testing::TempDir dir;
  shell::FakeBackend* fake = nullptr;
  std::unique_ptr<shell::App> app;
  CommandTable table;

  base::Result<void> build(SqlPluginOptions options = {}) {
    options.db_folder = [this](shell::App&) { return dir / "config"; };
    register_file_commands(table);
    shell::AppBuilder b;
    b.plugin(make_sql_plugin(std::move(options)));
    b.invoke_handler([this](shell::App& a, shell::Invocation& inv) { return table.dispatch(a, inv); });
    auto backend = std::make_unique<shell::FakeBackend>();
    fake = backend.get();
    auto built = b.build(test_context(), std::move(backend));
    if (!built) return built.error();
    app = std::move(built).value();
    for (const char* label : {"main", "dashboard", "capture-overlay-0"}) {
      shell::WindowConfig wc;
      wc.label = label;
      if (auto w = app->create_window(wc); !w) return w.error();
    }
    return {};
  }
  shell::FakeReply call(std::string_view label, std::string cmd, Json args) {
    auto r = fake->invoke(*app, label, std::move(cmd), std::move(args));
    EXPECT_TRUE(fake->run_until([&] { return r.done(); }, std::chrono::seconds(10))) << "no reply";
    EXPECT_EQ(r.replies(), 1);
    return r;
  }
  void TearDown() override {
    if (app) app->runtime().shutdown();
    app.reset();
  }
};

TEST_F(PluginFixture, SetupMigratesAndPagesQueryFromAllowedWindowsOnly) {
  ASSERT_TRUE(build().ok());
  EXPECT_TRUE(std::filesystem::exists(dir / "config" / "tavelin.db"));

  const Json db = {{"db", "sqlite:tavelin.db"}};
  auto loaded = call("main", "plugin:sql|load", db);
  ASSERT_TRUE(loaded.get()->ok) << loaded.error();
  EXPECT_EQ(loaded.value(), "sqlite:tavelin.db");
  auto rows = call("main", "plugin:sql|select",
                   {{"db", "sqlite:tavelin.db"}, {"query", "SELECT applying FROM _sync_meta"}, {"values", Json::array()}});
  ASSERT_TRUE(rows.get()->ok) << rows.error();
  EXPECT_EQ(rows.value(), Json::parse(R"([{"applying":0}])"));
  // Rows reach the backend as text written from the statement, not as values.
  EXPECT_EQ(rows.get()->json_text, R"([{"applying":0}])");

  auto refused = call("capture-overlay-0", "plugin:sql|load", db);
  EXPECT_FALSE(refused.get()->ok);
  EXPECT_NE(refused.error().find("not allowed"), std::string::npos) << refused.error();
}

TEST_F(PluginFixture, FailedMigrationFailsTheBuild) {
  auto list = tavelin_migrations();
  list.push_back({14, "broken", "CREATE TABLE ok_part (x); SELECT * FROM nowhere;"});
  SqlPluginOptions options;
  options.migrations = list;
  auto r = build(options);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.message().find("migration 14 (broken) failed: no such table: nowhere"), std::string::npos) << r.message();
  EXPECT_EQ(app, nullptr);
}

TEST_F(PluginFixture, FileCommandsThroughTheTable) {
  ASSERT_TRUE(build().ok());
  EXPECT_EQ(table.runs("read_file_text"), CommandTable::Runs::task);
  EXPECT_EQ(table.runs("write_file_bytes"), CommandTable::Runs::main_thread);

  const auto path = (dir / "note.md").string();
  auto wrote = call("dashboard", "write_file_bytes", {{"path", path}, {"contents", {104, 105}}});
  ASSERT_TRUE(wrote.get()->ok) << wrote.error();
  EXPECT_TRUE(wrote.value().is_null());
  auto read = call("dashboard", "read_file_text", {{"path", path}});
  ASSERT_TRUE(read.get()->ok) << read.error();
  EXPECT_EQ(read.value(), "hi");

  auto bad = call("dashboard", "write_file_bytes", {{"path", path}, {"contents", {300}}});
  EXPECT_EQ(bad.error().rfind("invalid args `contents` for command `write_file_bytes`", 0), 0u) << bad.error();
  auto missing = call("dashboard", "read_file_text", {{"path", path + ".gone"}});
  EXPECT_EQ(missing.error(), "File does not exist: " + path + ".gone");
}

}  // namespace
}  // namespace tavelin
