// What page SQL may reach. The case table is shared with the web test adapter, which must refuse
// exactly what the plugin refuses.
#include <tavelin/database/connection.h>
#include <tavelin/database/sql_plugin.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include <testing/files.h>

namespace tavelin {
namespace {

using base::Json;

// Each entry under "refused" has the sql and the exact error; a few add an "after" query with the
// rows it must give. Entries under "allowed" have the sql and, where the answer matters, its rows.
Json page_sql_cases() {
  std::ifstream in(PAGE_SQL_CASES);
  EXPECT_TRUE(in) << "cannot read " << PAGE_SQL_CASES;
  return Json::parse(in);
}

class PageSql : public ::testing::Test {
 protected:
  // Migrating first gives the page connections the real schema, including sync_state and
  // _migrations, which the trigger tests write to.
  void SetUp() override { ASSERT_TRUE(prepare_database(path_, SqlPluginOptions{}).ok()); }
  // Names no source, and the tests count on that giving a page's rules; the program's connection
  // asks for SqlSource::program.
  Connection page() {
    auto c = Connection::open(path_);
    EXPECT_TRUE(c.ok()) << c.message();
    return std::move(c).value();
  }
  testing::TempDir dir_;
  // Must stay below dir_: members are initialised in the order they are declared, and this one
  // reads dir_.
  std::filesystem::path path_ = dir_ / "tavelin.db";
};

TEST_F(PageSql, RefusesWhatThePagesDoNotNeed) {
  const Json cases = page_sql_cases();
  // Without this, an empty or renamed list would let the loop pass with nothing tested.
  ASSERT_FALSE(cases["refused"].empty());
  for (const auto& c : cases["refused"]) {
    const std::string sql = c["sql"];
    // A new connection for each case, so that a transaction or setting left by one text cannot
    // change the verdict on the next.
    auto conn = page();
    auto r = conn.select(sql);
    ASSERT_FALSE(r.ok()) << sql << " was allowed";
    EXPECT_EQ(r.message(), c["error"].get<std::string>()) << sql;
    // Runs on the same connection, since it shows what the refused text left there: the expected
    // rows, and no open transaction.
    if (c.contains("after")) {
      auto after = conn.select(c["after"].get<std::string>());
      ASSERT_TRUE(after.ok()) << after.message();
      EXPECT_EQ(*after, c["rows"]) << sql;
      EXPECT_FALSE(conn.in_transaction()) << sql;
    }
  }
  // A relative name in SQL is resolved against the working directory of the process, so a stray
  // file could be there as well as beside the database.
  for (const char* file : {"other.db", "copy.db"}) {
    EXPECT_FALSE(std::filesystem::exists(dir_ / file)) << file;
    EXPECT_FALSE(std::filesystem::exists(file)) << file;
  }
}

TEST_F(PageSql, AllowsWhatTheDataLayerNeeds) {
  const Json cases = page_sql_cases();
  ASSERT_FALSE(cases["allowed"].empty());
  for (const auto& c : cases["allowed"]) {
    const std::string sql = c["sql"];
    auto r = page().select(sql);
    ASSERT_TRUE(r.ok()) << sql << ": " << r.message();
    if (c.contains("rows")) {
      EXPECT_EQ(*r, c["rows"]) << sql;
    }
  }
}

TEST_F(PageSql, TokenizerAddressesCannotBeHandedToSqlite) {
  // Even with the authorizer out of the way, the two-argument form is switched off.
  auto conn = page();
  // With the authorizer gone, only the connection's own configuration can refuse, and the message
  // expected below is SQLite's.
  sqlite3_set_authorizer(conn.raw(), nullptr, nullptr);
  auto set = conn.select("SELECT fts3_tokenizer('simple', x'4141414141414141')");
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.message(), "fts3tokenize disabled");
  // Choosing a built-in tokenizer by name passes no address and must go on working.
  auto table = conn.execute(
      "CREATE VIRTUAL TABLE docs USING fts4(body, tokenize=simple); INSERT INTO docs VALUES ('a b')");
  EXPECT_TRUE(table.ok()) << table.message();
}

TEST_F(PageSql, NoTriggerWritesTheBookkeepingForAnyone) {
  auto conn = page();
  // Creating it is allowed (SQLite checks a trigger's body when it fires), firing it is not.
  ASSERT_TRUE(conn.execute("CREATE TRIGGER wipe AFTER INSERT ON sync_state BEGIN DELETE FROM _migrations; END"));
  // The page may write to sync_state itself; it is the DELETE in the trigger that is refused, and
  // it fails the whole INSERT.
  auto fired = conn.execute("INSERT INTO sync_state (key, value) VALUES ('a', '1')");
  ASSERT_FALSE(fired.ok());
  EXPECT_EQ(fired.message(), "not authorized: the migration bookkeeping table _migrations is read-only");

  auto program = Connection::open(path_, {.source = SqlSource::program});
  ASSERT_TRUE(program.ok());
  auto by_program = program->execute("INSERT INTO sync_state (key, value) VALUES ('b', '2')");
  ASSERT_FALSE(by_program.ok()) << "a page-made trigger must not write the bookkeeping on the program's connection";
  // The program's own statements may.
  ASSERT_TRUE(program->execute("UPDATE _migrations SET execution_time = execution_time WHERE version = 1"));

  // Both firings failed, so no row was deleted. The number goes with the migrations that SetUp
  // applied.
  auto count = conn.select("SELECT count(*) AS n FROM _migrations");
  ASSERT_TRUE(count.ok());
  EXPECT_EQ((*count)[0]["n"], 14);
  auto again = prepare_database(path_, SqlPluginOptions{});
  ASSERT_TRUE(again.ok()) << again.message();
  // Nothing applied again means the bookkeeping still matches the migrations.
  EXPECT_TRUE(again->applied.empty());
}

TEST_F(PageSql, APageCannotStopTheNextStart) {
  // What used to make the next start exit: each is refused, and the next start still works.
  auto conn = page();
  // Four ways to spoil the record: a changed checksum, a missing version, a version the program
  // does not know, and migrations marked as failed.
  for (const char* sql :
       {"UPDATE _migrations SET checksum = 'x' WHERE version = 7", "DELETE FROM _migrations WHERE version = 13",
        "INSERT INTO _migrations VALUES (99, 'future', 0, 1, 'x', 0)", "UPDATE _migrations SET success = 0"}) {
    EXPECT_FALSE(conn.execute(sql).ok()) << sql;
  }
  auto again = prepare_database(path_, SqlPluginOptions{});
  EXPECT_TRUE(again.ok()) << again.message();
}

}  // namespace
}  // namespace tavelin
