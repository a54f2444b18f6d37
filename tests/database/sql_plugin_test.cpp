// The plugin and the file commands inside a shell App on the fake backend.
#include <tavelin/database/sql_plugin.h>

#include <shell/app.h>
#include <shell/fake_backend.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include <tavelin/files/file_commands.h>
#include <testing/files.h>

namespace tavelin {
namespace {

using base::Json;

// One capability covers two windows. The fixture also opens "capture-overlay-0", which is left out
// here, so its calls show what a window without the grant gets.
shell::Context test_context() {
  shell::Context ctx;
  ctx.package = {"Tavelin", "1.1.12", "com.tavelin.test", "desc", "tavelin"};
  shell::Capability cap;
  cap.identifier = "default";
  cap.windows = {"main", "dashboard"};
  // "drop" is granted here only to show what a command the plugin does not have gets.
  cap.commands = {{"sql", {"load", "execute", "select", "close", "drop"}}};
  ctx.permissions.capabilities.push_back(cap);
  return ctx;
}

// build makes the app, its windows and the fake backend; call sends one command as a window and
// runs the loop until the reply is there. A test must build before it calls, since fake and app
// are null until then.
struct PluginFixture : ::testing::Test {
  testing::TempDir dir;
  // Points into the backend whose ownership goes to the app, so it must not be used after app is
  // reset.
  shell::FakeBackend* fake = nullptr;
  std::unique_ptr<shell::App> app;
  CommandTable table;
  bool commands_registered = false;

  base::Result<void> build(SqlPluginOptions options = {}) {
    // Replaces a db_folder set by the caller, so no test can reach a database outside its own
    // temporary folder. Other options, such as migrations, are kept.
    options.db_folder = [this](shell::App&) { return dir / "config"; };
    if (!commands_registered) register_file_commands(table);
    commands_registered = true;  // a test may build the app again over the same folder
    shell::AppBuilder b;
    b.plugin(make_sql_plugin(std::move(options)));
    // Commands that do not belong to the plugin, such as read_file_text, arrive here and are
    // looked up in the table.
    b.invoke_handler([this](shell::App& a, shell::Invocation& inv) { return table.dispatch(a, inv); });
    auto backend = std::make_unique<shell::FakeBackend>();
    // Taken before the move below, which leaves backend empty.
    fake = backend.get();
    auto built = b.build(test_context(), std::move(backend));
    // Returns before app is set, so after a failed build app is still null, or what it was before.
    if (!built) return built.error();
    app = std::move(built).value();
    for (const char* label : {"main", "dashboard", "capture-overlay-0"}) {
      shell::WindowConfig wc;
      wc.label = label;
      if (auto w = app->create_window(wc); !w) return w.error();
    }
    return {};
  }
  // Waits by running the backend's loop, not by blocking, since the reply may need work done on
  // this thread. After 10 seconds the test fails instead of hanging. The count of replies catches
  // a command that answers twice.
  shell::FakeReply call(std::string_view label, std::string cmd, Json args) {
    auto r = fake->invoke(*app, label, std::move(cmd), std::move(args));
    EXPECT_TRUE(fake->run_until([&] { return r.done(); }, std::chrono::seconds(10))) << "no reply";
    EXPECT_EQ(r.replies(), 1);
    return r;
  }
  // Also called in the middle of a test to play the program's exit. app is null after that, so the
  // call by the test framework does nothing unless the app was built again.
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
  // load answers with the name it was given, which the page uses in its later calls.
  EXPECT_EQ(loaded.value(), "sqlite:tavelin.db");
  auto rows =
      call("main", "plugin:sql|select",
           {{"db", "sqlite:tavelin.db"}, {"query", "SELECT applying FROM _sync_meta"}, {"values", Json::array()}});
  ASSERT_TRUE(rows.get()->ok) << rows.error();
  EXPECT_EQ(rows.value(), Json::parse(R"([{"applying":0}])"));
  // Rows reach the backend as text written from the statement, not as values.
  EXPECT_EQ(rows.get()->json_text, R"([{"applying":0}])");

  auto refused = call("capture-overlay-0", "plugin:sql|load", db);
  EXPECT_FALSE(refused.get()->ok);
  EXPECT_NE(refused.error().find("not allowed"), std::string::npos) << refused.error();
}

// The eight bytes are two little-endian floats, 3.0 and 4.0. Their similarity to themselves is (9
// + 16) / (5 * 5) = 1, which comes out only if the bytes arrive unchanged. The typeof column shows
// that they were bound as a blob and not as JSON text.
TEST_F(PluginFixture, TheBytesOfACallAreBoundAsABlob) {
  ASSERT_TRUE(build().ok());
  ASSERT_TRUE(call("main", "plugin:sql|load", {{"db", "sqlite:tavelin.db"}}).get()->ok);
  // As the bridge sends it: the bytes apart, a marker in their place.
  auto r = fake->invoke_text(*app, "main",
                             R"({"cmd":"plugin:sql|select","args":{"db":"sqlite:tavelin.db",)"
                             R"("query":"SELECT typeof(?1) AS t, hex(?1) AS h, cosine_similarity(?1, ?1) AS s",)"
                             R"("values":[{"\u0000bytes":0}]}})",
                             shell::ByteParts{{0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x80, 0x40}});
  ASSERT_TRUE(fake->run_until([&] { return r.done(); }, std::chrono::seconds(10)));
  ASSERT_TRUE(r.get()->ok) << r.error();
  EXPECT_EQ(r.value(), Json::parse(R"([{"t":"blob","h":"0000404000008040","s":1.0}])"));
}

TEST_F(PluginFixture, MalformedCallsAreRefusedBeforeTheDatabaseSeesThem) {
  ASSERT_TRUE(build().ok());
  struct Bad {
    const char* command;
    Json args;
    const char* error;
  };
  // Missing keys, wrong types and an unknown command. "drop" passes the permission check because
  // test_context grants it, so its error is "not found" and not "not allowed".
  const std::vector<Bad> cases = {
      {"plugin:sql|load", Json::object(),
       "invalid args `db` for command `plugin:sql|load`: command plugin:sql|load missing required key db"},
      {"plugin:sql|load",
       {{"db", 5}},
       "invalid args `db` for command `plugin:sql|load`: invalid type: integer `5`, expected a string"},
      {"plugin:sql|execute", {{"db", "sqlite:tavelin.db"}}, "invalid args `query` for command `plugin:sql|execute`"},
      {"plugin:sql|select",
       {{"db", "sqlite:tavelin.db"}, {"query", "SELECT 1"}, {"values", "x"}},
       "invalid args `values` for command `plugin:sql|select`: invalid type: string \"x\", expected a sequence"},
      {"plugin:sql|close", {{"db", false}}, "invalid args `db` for command `plugin:sql|close`"},
      {"plugin:sql|drop", {{"db", "sqlite:tavelin.db"}}, "Command plugin:sql|drop not found"},
  };
  for (const auto& bad : cases) {
    auto r = call("main", bad.command, bad.args);
    ASSERT_FALSE(r.get()->ok) << bad.command << " " << bad.args.dump();
    // Finding the text at position 0 compares the beginning only, so a case may leave out the end
    // of a long message.
    EXPECT_EQ(r.error().rfind(bad.error, 0), 0u) << r.error();
  }
  // None of them opened a connection: the page's first select still finds none.
  EXPECT_EQ(call("main", "plugin:sql|select", {{"db", "sqlite:tavelin.db"}, {"query", "SELECT 1"}}).error(),
            "database sqlite:tavelin.db is not loaded");
}

// The arguments of an execute or select with nothing to bind.
Json q(std::string query) {
  return {{"db", "sqlite:tavelin.db"}, {"query", std::move(query)}, {"values", Json::array()}};
}
const Json kLoad = {{"db", "sqlite:tavelin.db"}};

TEST_F(PluginFixture, AClosedWindowOrReloadedPageLeavesNoTransactionBehind) {
  ASSERT_TRUE(build().ok());
  for (const char* label : {"main", "dashboard"}) ASSERT_TRUE(call(label, "plugin:sql|load", kLoad).get()->ok);
  // A plain BEGIN takes no lock in SQLite; the INSERT that follows it takes the write lock.
  ASSERT_TRUE(call("dashboard", "plugin:sql|execute", q("BEGIN")).get()->ok);
  ASSERT_TRUE(call("dashboard", "plugin:sql|execute", q("INSERT INTO synced_kv (key) VALUES ('dash')")).get()->ok);

  // The window holding the write lock is destroyed: the others can write at once.
  ASSERT_TRUE(fake->fake_window(*app, "dashboard")->close());
  const auto started = std::chrono::steady_clock::now();
  auto wrote = call("main", "plugin:sql|execute", q("INSERT INTO synced_kv (key) VALUES ('main')"));
  ASSERT_TRUE(wrote.get()->ok) << wrote.error();
  // Four seconds is less than the 5000 ms busy timeout of the connections, so a write that sat
  // waiting for a stale lock would show.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));

  // A page that reloads in the middle of a transaction loses it, and its lock with it.
  ASSERT_TRUE(call("main", "plugin:sql|execute", q("BEGIN IMMEDIATE")).get()->ok);
  // Never committed: the row 'main' must be back after the reload. The row 'dash' went with the
  // closed window, so 'main' is the one row expected below.
  ASSERT_TRUE(call("main", "plugin:sql|execute", q("DELETE FROM synced_kv")).get()->ok);
  app->page_reset("main");
  // The reset took the window's connection away, so the page has to load again before it can
  // query.
  ASSERT_TRUE(call("main", "plugin:sql|load", kLoad).get()->ok);
  auto rows = call("main", "plugin:sql|select", q("SELECT key FROM synced_kv"));
  EXPECT_EQ(rows.value(), Json::parse(R"([{"key":"main"}])"));
  auto write = call("main", "plugin:sql|execute", q("INSERT INTO synced_kv (key) VALUES ('after')"));
  EXPECT_TRUE(write.get()->ok) << write.error();
}

// The mask drops the file type and leaves the permission bits. If stat fails, the result is 0,
// which matches none of the expected modes.
unsigned mode_of(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

// Every transcript is in this database: it, its journal files and its folder are the user's
// alone, whether this start made them or an older install left them open to others.
TEST_F(PluginFixture, TheDatabaseItsJournalsAndItsFolderAreTheUsersAlone) {
  // Under this mask a file made with default modes would be 0644 and a folder 0755, so the strict
  // modes below must come from the program. The mask belongs to the whole process and is put back
  // at the end.
  const mode_t saved = ::umask(022);
  const auto folder = dir / "config";
  const auto db = folder / "tavelin.db";
  // Must be called while a connection is open: SQLite removes both files when the last connection
  // closes cleanly.
  const auto journals = [&] {
    std::vector<unsigned> modes;
    for (const char* suffix : {"-wal", "-shm"}) modes.push_back(mode_of(db.string() + suffix));
    return modes;
  };
  ASSERT_TRUE(build().ok());
  ASSERT_TRUE(call("main", "plugin:sql|load", kLoad).get()->ok);
  // A write, so that the journal files exist when their modes are read.
  ASSERT_TRUE(call("main", "plugin:sql|execute", q("INSERT INTO synced_kv (key) VALUES ('a')")).get()->ok);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(db), 0600u);
  EXPECT_EQ(journals(), (std::vector<unsigned>{0600, 0600}));
  // Ends the app, and its connections with it, before the modes are changed, as between two runs
  // of the program.
  TearDown();

  // An older install's modes.
  for (const auto& [path, mode] : std::vector<std::pair<std::filesystem::path, mode_t>>{
           {folder, 0755}, {db, 0644}, {db.string() + "-wal", 0644}, {db.string() + "-shm", 0664}})
    if (std::filesystem::exists(path)) {
      ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    }
  ASSERT_TRUE(build().ok());
  // Building alone has to put right the folder and the database. The journals are checked after
  // the load and the write below.
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(db), 0600u);
  ASSERT_TRUE(call("main", "plugin:sql|load", kLoad).get()->ok);
  ASSERT_TRUE(call("main", "plugin:sql|execute", q("INSERT INTO synced_kv (key) VALUES ('b')")).get()->ok);
  EXPECT_EQ(journals(), (std::vector<unsigned>{0600, 0600}));
  // Both rows are there, so the second start opened the same database and did not make a new one.
  auto rows = call("main", "plugin:sql|select", q("SELECT key FROM synced_kv ORDER BY key"));
  EXPECT_EQ(rows.value(), Json::parse(R"([{"key":"a"},{"key":"b"}])"));
  ::umask(saved);
}

TEST_F(PluginFixture, EndlessQueriesLeaveTheBlockingPoolFree) {
  ASSERT_TRUE(build().ok());
  const auto path = (dir / "note.md").string();
  std::ofstream(path) << "still answered";
  // The window's connection is open and idle first, so the first endless statement is the one
  // running when the page goes (on a loaded machine the opening could still be under way).
  ASSERT_TRUE(call("main", "plugin:sql|load", kLoad).get()->ok);
  EXPECT_EQ(call("main", "plugin:sql|select", q("SELECT 1 AS one")).value(), Json::parse(R"([{"one":1}])"));
  // More endless statements than the blocking pool has threads, loading again before each.
  std::vector<shell::FakeReply> endless;
  for (int i = 0; i < 6; ++i) {
    // This load has to answer while the earlier statements are still running or waiting; queued
    // behind them, it would time out in call.
    ASSERT_TRUE(call("main", "plugin:sql|load", kLoad).get()->ok);
    endless.push_back(
        fake->invoke(*app, "main", "plugin:sql|select",
                     q("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) AS n FROM c")));
  }
  // File commands run as tasks, off the main thread, so this answer would not come if the endless
  // statements held the threads.
  auto read = call("main", "read_file_text", {{"path", path}});
  EXPECT_EQ(read.value(), "still answered");
  ASSERT_TRUE(call("dashboard", "plugin:sql|load", kLoad).get()->ok);
  EXPECT_EQ(call("dashboard", "plugin:sql|select", q("SELECT 1 AS one")).value(), Json::parse(R"([{"one":1}])"));

  app->page_reset("main");
  ASSERT_TRUE(fake->run_until(
      [&] {
        for (const auto& r : endless) {
          if (!r.done()) return false;
        }
        return true;
      },
      std::chrono::seconds(10)));
  // The first statement was running and was interrupted. The other five were still queued behind
  // it on the same connection and never started, hence their different error.
  EXPECT_EQ(endless.front().error(), "interrupted");
  for (std::size_t i = 1; i < endless.size(); ++i)
    EXPECT_EQ(endless[i].error(), "database sqlite:tavelin.db was closed");
}

TEST_F(PluginFixture, FailedMigrationFailsTheBuild) {
  auto list = tavelin_migrations();
  // One above the last known version, so the real migrations run first and the broken one comes at
  // the end.
  const auto next = list.back().version + 1;
  // The first statement is valid and the second is not, so the error comes from the middle of a
  // migration.
  list.push_back({next, "broken", "CREATE TABLE ok_part (x); SELECT * FROM nowhere;"});
  SqlPluginOptions options;
  options.migrations = list;
  auto r = build(options);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.message().find("migration " + std::to_string(next) + " (broken) failed: no such table: nowhere"),
            std::string::npos)
      << r.message();
  EXPECT_EQ(app, nullptr);
}

TEST_F(PluginFixture, FileCommandsThroughTheTable) {
  ASSERT_TRUE(build().ok());
  // Asks the table where a command runs; the calls below would pass on the main thread too.
  EXPECT_EQ(table.runs("read_file_text"), CommandTable::Runs::task);
  EXPECT_EQ(table.runs("write_file_bytes"), CommandTable::Runs::task) << "file writes must not block the main thread";

  const auto path = (dir / "note.md").string();
  // Bytes travel as an array of numbers: 104 and 105 are "hi".
  auto wrote = call("dashboard", "write_file_bytes", {{"path", path}, {"contents", {104, 105}}});
  ASSERT_TRUE(wrote.get()->ok) << wrote.error();
  EXPECT_TRUE(wrote.value().is_null());
  auto read = call("dashboard", "read_file_text", {{"path", path}});
  ASSERT_TRUE(read.get()->ok) << read.error();
  EXPECT_EQ(read.value(), "hi");

  // 300 does not fit in a byte, and the call is refused as a bad argument, not cut down to one.
  auto bad = call("dashboard", "write_file_bytes", {{"path", path}, {"contents", {300}}});
  EXPECT_EQ(bad.error().rfind("invalid args `contents` for command `write_file_bytes`", 0), 0u) << bad.error();
  auto missing = call("dashboard", "read_file_text", {{"path", path + ".gone"}});
  EXPECT_EQ(missing.error(), "File does not exist: " + path + ".gone");
}

}  // namespace
}  // namespace tavelin
