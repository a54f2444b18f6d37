/*
 * Builds throwaway SQLite files, brings them to a chosen schema version and checks what the
 * migration runner did to schema, rows and bookkeeping. Two ways in are used: migrate() runs a
 * given list on an open connection, while prepare_database() takes a path and does a whole
 * start-up. Tests that need an older database shorten the list with first(n), plant rows or
 * damage, and then run the full list over it. Results are read back through small query helpers
 * that return JSON, sets or vectors, so that whole results are compared at once. State lives in
 * the database file, so a connection used for planting is scoped to end before prepare_database()
 * opens the same path.
 */
#include <tavelin/database/connection.h>
#include <tavelin/database/migrations.h>
#include <tavelin/database/sql_plugin.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include <testing/files.h>

namespace tavelin {
namespace {

using base::Json;
using testing::TempDir;

// The program's own connection: these tests edit the bookkeeping as a damaged file would hold it.
Connection open_or_die(const std::filesystem::path& path) {
  // EXPECT is used here because the ASSERT macros return without a value and so do not compile in
  // a function that returns something. A failed open is therefore recorded with its message, and
  // the code still goes on to value().
  auto c = Connection::open(path, {.source = SqlSource::program});
  EXPECT_TRUE(c.ok()) << c.message();
  return std::move(c).value();
}

// A failed query is recorded as a test failure together with its SQL text, and the caller gets an
// empty array. A caller that expects no rows still ends up in a failed test, because the failure
// was recorded here.
Json select_or_die(Connection& c, const std::string& sql, const Json& values = Json::array()) {
  auto r = c.select(sql, values);
  EXPECT_TRUE(r.ok()) << sql << ": " << r.message();
  return r ? *r : Json::array();
}

// Collects into a set, so the order in which SQLite lists its schema does not matter. The LIKE
// filter drops SQLite's own objects, such as the automatic indexes behind primary keys, which no
// migration names.
std::set<std::string> names_of(Connection& c, const std::string& type) {
  std::set<std::string> out;
  for (const auto& row : select_or_die(c, "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%'",
                                       Json::array({type}))) {
    out.insert(row["name"].get<std::string>());
  }
  return out;
}

std::vector<std::string> columns_of(Connection& c, const std::string& table) {
  std::vector<std::string> out;
  for (const auto& row : select_or_die(c, "SELECT name FROM pragma_table_info(?) ORDER BY cid", Json::array({table}))) {
    out.push_back(row["name"].get<std::string>());
  }
  return out;
}

// Cuts a copy of the full list, so first(12) ends with version 12. Keep n within the length of the
// list: resize() with a larger n would append blank migrations instead of failing.
std::vector<Migration> first(std::size_t n) {
  auto all = tavelin_migrations();
  all.resize(n);
  return all;
}

// Pins descriptions and numbering by position: entry 0 must be version 1, entry 13 version 14. A
// new migration has to be added here as well, and its number also changes the counts and version
// lists expected by later tests.
TEST(Migrations, EmbeddedListMatchesTheFiles) {
  const std::vector<std::string> expected = {"create_system_prompts_table",
                                             "create_chat_history_tables",
                                             "create_memories_table",
                                             "create_sessions_and_scope_memories",
                                             "create_people_table",
                                             "memories_allow_summary_kind",
                                             "add_sync_metadata",
                                             "people_email_index_exclude_deleted",
                                             "purge_conversation_memory",
                                             "drop_memories_and_sessions_data",
                                             "messages_meta",
                                             "drop_people",
                                             "create_synced_kv_table",
                                             "memory_vectors_as_blobs"};
  auto list = tavelin_migrations();
  // Must stop the test on a mismatch, since the loop below indexes both lists with the same i.
  ASSERT_EQ(list.size(), expected.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].version, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(list[i].description, expected[i]);
    EXPECT_FALSE(list[i].sql.empty());
  }
}

// Compares complete sets of tables, triggers and indexes, so a leftover object fails as surely as
// a missing one. A table made by one migration and dropped by a later one must be absent:
// migration 5 is create_people_table, yet no people table is expected.
TEST(Migrations, FreshDatabaseGetsTheFinalSchema) {
  TempDir dir;
  const auto path = dir / "tavelin.db";
  auto report = prepare_database(path, SqlPluginOptions{});
  ASSERT_TRUE(report.ok()) << report.message();
  EXPECT_EQ(report->applied.size(), 14u);

  auto c = open_or_die(path);
  EXPECT_EQ(names_of(c, "table"),
            (std::set<std::string>{"system_prompts", "conversations", "messages", "memories", "sessions", "_sync_meta",
                                   "sync_state", "synced_kv", "_migrations"}));
  EXPECT_EQ(names_of(c, "trigger"), (std::set<std::string>{"update_system_prompts_timestamp", "trg_system_prompts_ai",
                                                           "trg_system_prompts_sync_au", "trg_conversations_au",
                                                           "update_conversation_timestamp_on_message_insert",
                                                           "update_conversation_timestamp_on_message_update",
                                                           "trg_messages_ai", "trg_messages_au", "trg_memories_ai",
                                                           "trg_memories_au", "trg_sessions_ai", "trg_sessions_au"}));
  EXPECT_EQ(names_of(c, "index"),
            (std::set<std::string>{"idx_system_prompts_name", "idx_system_prompts_sync_id", "idx_system_prompts_dirty",
                                   "idx_conversations_updated_at", "idx_conversations_dirty",
                                   "idx_messages_conversation_id", "idx_messages_timestamp",
                                   "idx_messages_conversation_timestamp", "idx_messages_conversation_role",
                                   "idx_messages_dirty", "idx_memories_kind", "idx_memories_source",
                                   "idx_memories_created_at", "idx_memories_session", "idx_memories_dirty",
                                   "idx_sessions_dirty", "idx_synced_kv_dirty"}));

  using Cols = std::vector<std::string>;
  // Column order is part of the comparison. SQLite puts a column added by ALTER TABLE at the end,
  // so a migration that rebuilds a table in another order would show up here.
  EXPECT_EQ(columns_of(c, "system_prompts"), (Cols{"id", "name", "prompt", "created_at", "updated_at", "sync_id",
                                                   "sync_updated_at", "deleted_at", "dirty"}));
  EXPECT_EQ(columns_of(c, "conversations"), (Cols{"id", "title", "created_at", "updated_at", "deleted_at", "dirty"}));
  EXPECT_EQ(columns_of(c, "messages"), (Cols{"id", "conversation_id", "role", "content", "timestamp", "attached_files",
                                             "updated_at", "deleted_at", "dirty", "meta"}));
  EXPECT_EQ(columns_of(c, "memories"), (Cols{"id", "kind", "content", "source", "source_label", "embedding",
                                             "created_at", "session_id", "updated_at", "deleted_at", "dirty"}));
  EXPECT_EQ(columns_of(c, "sessions"), (Cols{"id", "name", "created_at", "updated_at", "deleted_at", "dirty"}));
  EXPECT_EQ(columns_of(c, "synced_kv"), (Cols{"key", "value", "updated_at", "deleted_at", "dirty"}));

  // Exactly one row is expected, with the flag at rest.
  EXPECT_EQ(select_or_die(c, "SELECT id, applying FROM _sync_meta"), Json::parse(R"([{"id":1,"applying":0}])"));
  EXPECT_EQ(select_or_die(c, "PRAGMA journal_mode"), Json::parse(R"([{"journal_mode":"wal"}])"));

  // Sorting by version lines the rows up with the list index. The stored checksum must equal the
  // one computed from the current SQL text, as that is how a later start notices an edited
  // migration.
  auto recorded = select_or_die(c, "SELECT version, description, success, checksum FROM _migrations ORDER BY version");
  auto list = tavelin_migrations();
  ASSERT_EQ(recorded.size(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(recorded[i]["version"], list[i].version);
    EXPECT_EQ(recorded[i]["description"], list[i].description);
    EXPECT_EQ(recorded[i]["success"], 1);
    EXPECT_EQ(recorded[i]["checksum"], migration_checksum(list[i].sql));
  }
}

// Each case prepares a database migrated up to 12, disturbs it, then starts with the full list.
struct StartCase {
  // Becomes part of the test name, so it may hold letters, digits and underscores and must be
  // unique within the suite.
  const char* name;
  // Damages the database after version 12 is reached; may be null.
  std::function<void(Connection&)> disturb;
  // Changes the list handed to start-up, not the one the database was built with; may be null.
  std::function<void(std::vector<Migration>&)> edit_list;
  // A fragment to be found anywhere in the message, not the full text.
  const char* error;  // nullptr: start-up succeeds
  // Versions the start must report as newly applied, compared just when error is null.
  std::vector<std::int64_t> applied;
};

class MigrationStart : public ::testing::TestWithParam<StartCase> {};

// Both outcomes are judged by the report and by the file itself. The file is reopened after a
// refused start too, to see that it was left at the old schema.
TEST_P(MigrationStart, StopsOrApplies) {
  const auto& tc = GetParam();
  TempDir dir;
  const auto path = dir / "tavelin.db";
  {
    // The block ends this connection before prepare_database() opens the file by path.
    auto c = open_or_die(path);
    auto first_run = migrate(c, first(12));
    ASSERT_TRUE(first_run.ok()) << first_run.message();
    if (tc.disturb) tc.disturb(c);
  }
  auto list = tavelin_migrations();
  if (tc.edit_list) tc.edit_list(list);
  SqlPluginOptions options;
  options.migrations = list;
  auto r = prepare_database(path, options);
  auto c = open_or_die(path);
  // Version 13 creates synced_kv and the database stood at 12, so the table's presence tells
  // whether the pending migrations ran.
  const bool has_synced_kv = !select_or_die(c, "SELECT 1 FROM sqlite_master WHERE name = 'synced_kv'").empty();
  if (tc.error == nullptr) {
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(r->applied, tc.applied);
    EXPECT_TRUE(has_synced_kv);
  } else {
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.message().find(tc.error), std::string::npos) << r.message();
    // rfind with position 0 can match at the very start alone, which makes this a test for the
    // prefix.
    EXPECT_EQ(r.message().rfind("Failed to prepare database ", 0), 0u) << r.message();
    EXPECT_FALSE(has_synced_kv) << "nothing may be applied after a failed check";
  }
}

// The lambdas index from zero: l[2] is version 3, erasing begin() + 4 removes version 5, and
// swapping l[11] with l[12] puts 13 ahead of 12. With 12 of 14 versions applied, the undisturbed
// case must report 13 and 14.
INSTANTIATE_TEST_SUITE_P(
    Cases, MigrationStart,
    ::testing::Values(
        StartCase{"applies_only_the_pending_ones", nullptr, nullptr, nullptr, {13, 14}},
        StartCase{"changed_sql_text",
                  nullptr,
                  [](std::vector<Migration>& l) { l[2].sql += "\n-- edited\n"; },
                  "migration 3 (create_memories_table) was changed after it was applied",
                  {}},
        StartCase{"tampered_checksum",
                  [](Connection& c) {
                    // An ASSERT inside a lambda leaves just the lambda, which must return void;
                    // the test body carries on. Here the SQL is untouched and the record differs,
                    // the reverse of the case above.
                    ASSERT_TRUE(c.execute("UPDATE _migrations SET checksum = 'x' WHERE version = 7"));
                  },
                  nullptr,
                  "migration 7 (add_sync_metadata) was changed after it was applied",
                  {}},
        StartCase{
            "recorded_version_missing_from_list",
            nullptr,
            [](std::vector<Migration>& l) { l.erase(l.begin() + 4); },
            "migration 5 (create_people_table) was applied to the database but is missing from the migration list",
            {}},
        StartCase{"half_applied_migration",
                  [](Connection& c) {
                    // A success of 0 marks a version as begun but not completed, and start-up must
                    // refuse it rather than run it again or skip it.
                    ASSERT_TRUE(c.execute("UPDATE _migrations SET success = 0 WHERE version = 12"));
                  },
                  nullptr,
                  "migration 12 (drop_people) is recorded as partially applied",
                  {}},
        StartCase{"list_out_of_order",
                  nullptr,
                  [](std::vector<Migration>& l) { std::swap(l[11], l[12]); },
                  "not in ascending version order",
                  {}}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST(Migrations, SecondStartAppliesNothing) {
  TempDir dir;
  const auto path = dir / "tavelin.db";
  ASSERT_TRUE(prepare_database(path, SqlPluginOptions{}).ok());
  auto again = prepare_database(path, SqlPluginOptions{});
  ASSERT_TRUE(again.ok()) << again.message();
  EXPECT_TRUE(again->applied.empty());
  auto c = open_or_die(path);
  // The row count shows that the second start did not record the versions twice.
  EXPECT_EQ(select_or_die(c, "SELECT count(*) AS n FROM _migrations")[0]["n"], 14);
}

TEST(Migrations, FailingMigrationRollsBackAndStopsTheRun) {
  TempDir dir;
  const auto path = dir / "tavelin.db";
  auto list = first(2);
  // The first statement is valid and the second fails, so there is real work to undo when the
  // error comes.
  list.push_back({3, "broken", "CREATE TABLE half_done (x INTEGER);\nINSERT INTO no_such_table VALUES (1);"});
  list.push_back({4, "after", "CREATE TABLE after_broken (x INTEGER);"});
  auto c = open_or_die(path);
  auto r = migrate(c, list);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "migration 3 (broken) failed: no such table: no_such_table");
  // A transaction left open would swallow the later statements on this connection, including the
  // second migrate() below.
  EXPECT_FALSE(c.in_transaction());
  EXPECT_EQ(names_of(c, "table").count("half_done"), 0u) << "the first statement must be rolled back";
  EXPECT_EQ(names_of(c, "table").count("after_broken"), 0u) << "the runner must stop";
  // Version 3 leaves no row at all, not even one marked as partial. That is why its SQL can be
  // changed below without a checksum complaint.
  EXPECT_EQ(select_or_die(c, "SELECT group_concat(version) AS v FROM _migrations")[0]["v"], "1,2");

  // Once fixed, the next start applies the rest.
  list[2].sql = "CREATE TABLE half_done (x INTEGER);";
  auto fixed = migrate(c, list);
  ASSERT_TRUE(fixed.ok()) << fixed.message();
  // The report covers this run alone, so versions 1 and 2 are not in it.
  EXPECT_EQ(fixed->applied, (std::vector<std::int64_t>{3, 4}));
}

TEST(Migrations, ExistingRowsSurviveTheSchemaChanges) {
  TempDir dir;
  const auto path = dir / "tavelin.db";
  auto c = open_or_die(path);
  // Stops just before version 7, add_sync_metadata, so the rows below are planted without the
  // synchronisation columns.
  ASSERT_TRUE(migrate(c, first(6)).ok());
  ASSERT_TRUE(c.execute(R"sql(
    INSERT INTO system_prompts (name, prompt) VALUES ('Coach', 'Be brief');
    INSERT INTO conversations (id, title, created_at, updated_at) VALUES ('c1', 'Standup', 100, 200);
    INSERT INTO messages (id, conversation_id, role, content, timestamp) VALUES ('m1', 'c1', 'user', 'hi', 150);
    INSERT INTO memories (id, kind, content, created_at) VALUES ('k1', 'summary', 'x', 10);
  )sql"));
  auto rest = migrate(c, tavelin_migrations());
  ASSERT_TRUE(rest.ok()) << rest.message();

  auto persona = select_or_die(c,
                               "SELECT name, length(sync_id) AS n, sync_updated_at IS NOT NULL AS clocked, dirty "
                               "FROM system_prompts");
  // The length of sync_id is compared instead of its value, and the clock is tested just for being
  // set. Rows that were there before tracking began must come out dirty.
  EXPECT_EQ(persona, Json::parse(R"([{"name":"Coach","n":32,"clocked":1,"dirty":1}])"));
  // The message had no updated_at when planted; the expected 150 equals its timestamp.
  EXPECT_EQ(select_or_die(c, "SELECT updated_at, dirty, meta FROM messages"),
            Json::parse(R"([{"updated_at":150,"dirty":1,"meta":null}])"));
  EXPECT_EQ(select_or_die(c, "SELECT dirty FROM conversations"), Json::parse(R"([{"dirty":1}])"));
  EXPECT_TRUE(select_or_die(c, "SELECT * FROM memories").empty()) << "migration 10 clears the document memory";
}

// Follows five kinds of embedding through version 14 and then reads them back as JSON and as
// scores. For [3,4] against [4,3] the similarity is (12 + 12) / (5 * 5) = 0.96, while text that is
// no vector scores null. Spaces are not kept: '[ 3, 4 ]' returns as [3,4].
TEST(Migrations, JsonVectorsBecomeBlobsWithNothingToSend) {
  // A database of the version before: vectors as the JSON text the page wrote, some synchronised
  // (clean), some not, and values that are no vector.
  TempDir dir;
  const auto path = dir / "tavelin.db";
  {
    auto c = open_or_die(path);
    ASSERT_TRUE(migrate(c, first(13)).ok());
    // The updated_at values all differ and dirty is mixed, so a conversion that touched either
    // column would be seen in the comparison below.
    ASSERT_TRUE(c.execute(R"sql(
      INSERT INTO memories (id, kind, content, embedding, created_at, updated_at, dirty) VALUES
        ('clean', 'file', 'a', '[0.5,-2,0.1,1e-7]', 10, 100, 0),
        ('dirty', 'file', 'b', '[ 3, 4 ]', 10, 200, 1),
        ('empty', 'file', 'c', '[]', 10, 300, 0),
        ('broken', 'file', 'd', '[1, oops', 10, 400, 0),
        ('none', 'file', 'e', NULL, 10, 500, 0);
    )sql"));
  }
  auto report = prepare_database(path, SqlPluginOptions{});
  ASSERT_TRUE(report.ok()) << report.message();
  EXPECT_EQ(report->applied, (std::vector<std::int64_t>{14}));

  auto c = open_or_die(path);
  // Vectors are stored as 4-byte little-endian floats: 0.5 is 3F000000 and appears as 0000003F,
  // and -2 appears as 000000C0. The type is selected too because hex() gives an empty string for
  // both NULL and a zero-length blob. The broken text stays as it was, byte for byte.
  EXPECT_EQ(
      select_or_die(
          c, "SELECT id, typeof(embedding) AS t, hex(embedding) AS h, updated_at, dirty FROM memories ORDER BY rowid"),
      Json::parse(R"([
              {"id":"clean","t":"blob","h":"0000003F000000C0CDCCCC3D95BFD633","updated_at":100,"dirty":0},
              {"id":"dirty","t":"blob","h":"0000404000008040","updated_at":200,"dirty":1},
              {"id":"empty","t":"blob","h":"","updated_at":300,"dirty":0},
              {"id":"broken","t":"text","h":"5B312C206F6F7073","updated_at":400,"dirty":0},
              {"id":"none","t":"null","h":"","updated_at":500,"dirty":0}])"));
  // The flag must be 0 once the run is over; left at 1, later edits would go untracked.
  EXPECT_EQ(select_or_die(c, "SELECT applying FROM _sync_meta"), Json::parse(R"([{"applying":0}])"));
  // What the synchronisation sends of them is JSON text again.
  EXPECT_EQ(select_or_die(c, "SELECT vector_to_json(embedding) AS e FROM memories ORDER BY rowid"),
            Json::parse(R"([{"e":"[0.5,-2,0.1,1e-7]"},{"e":"[3,4]"},{"e":"[]"},{"e":"[1, oops"},{"e":null}])"));
  // And they are scored where they are.
  EXPECT_EQ(select_or_die(c,
                          "SELECT id, cosine_similarity(embedding, vector_from_json('[4, 3]')) AS s FROM memories "
                          "WHERE id IN ('dirty', 'broken') ORDER BY rowid"),
            Json::parse(R"([{"id":"dirty","s":0.96},{"id":"broken","s":null}])"));
}

// By the second start no migration is pending, so the reset has to come from start-up itself and
// not from a migration's SQL.
TEST(Migrations, StartUpSwitchesChangeTrackingBackOn) {
  TempDir dir;
  const auto path = dir / "tavelin.db";
  ASSERT_TRUE(prepare_database(path, SqlPluginOptions{}).ok());
  {
    auto c = open_or_die(path);
    ASSERT_TRUE(c.execute("UPDATE _sync_meta SET applying = 1"));
  }
  ASSERT_TRUE(prepare_database(path, SqlPluginOptions{}).ok());
  auto c = open_or_die(path);
  EXPECT_EQ(select_or_die(c, "SELECT applying FROM _sync_meta")[0]["applying"], 0);
}

}  // namespace
}  // namespace tavelin
