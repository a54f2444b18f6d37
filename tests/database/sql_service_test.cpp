/*
 * Runs SQL on real SQLite files in temporary folders, first through a bare Connection and then
 * through SqlService. The Connection tests fix how values cross into SQLite and back, how
 * placeholders are numbered, and what a text of several statements does. The Service tests act as
 * pages: start turns a named call into a future, call waits for it, and ok also expects success.
 * An owner must load before it can execute or select, and then has its own connection, which runs
 * its calls in order. Some tests destroy the service and reopen the file to see what was
 * committed.
 */
#include <tavelin/database/connection.h>
#include <tavelin/database/sql_plugin.h>
#include <tavelin/database/sql_service.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include <testing/files.h>

namespace tavelin {
namespace {

using base::Json;
using namespace std::chrono_literals;

// bound goes in as a parameter, read_back is what a select gives for it, and storage_class is what
// SQLite's typeof says. name also becomes the name of the test.
struct ValueCase {
  const char* name;
  Json bound;
  Json read_back;
  const char* storage_class;
};

class ValueMapping : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueMapping, RoundTrips) {
  testing::TempDir dir;
  auto c = Connection::open(dir / "v.db");
  ASSERT_TRUE(c.ok()) << c.message();
  // A column without a type has no affinity, so SQLite stores the value as it was bound and typeof
  // shows the binding itself.
  ASSERT_TRUE(c->execute("CREATE TABLE t (v)"));
  // The outer array is the list of parameters. In the array case the value is an array inside it
  // and is still a single parameter.
  auto ins = c->execute("INSERT INTO t (v) VALUES (?)", Json::array({GetParam().bound}));
  ASSERT_TRUE(ins.ok()) << ins.message();
  auto rows = c->select("SELECT v, typeof(v) AS t FROM t");
  ASSERT_TRUE(rows.ok()) << rows.message();
  EXPECT_EQ((*rows)[0]["v"], GetParam().read_back);
  EXPECT_EQ((*rows)[0]["t"], GetParam().storage_class);
}

// SQLite has no booleans, so true and false come back as 1 and 0. The big integer is one past 2^53
// in size, which a double cannot hold: a detour through one would change its last digit. Arrays
// and objects are stored as their JSON text and come back as text, not parsed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueMapping,
    ::testing::Values(ValueCase{"null", nullptr, nullptr, "null"}, ValueCase{"true", true, 1, "integer"},
                      ValueCase{"false", false, 0, "integer"},
                      ValueCase{"big_integer", std::int64_t{-9007199254740993}, std::int64_t{-9007199254740993},
                                "integer"},
                      ValueCase{"real", 1.5, 1.5, "real"},
                      ValueCase{"text", "h\u00e9llo \xF0\x9F\x98\x80", "h\u00e9llo \xF0\x9F\x98\x80", "text"},
                      ValueCase{"array_as_json_text", Json::parse("[0.25,-1,2]"), "[0.25,-1,2]", "text"},
                      ValueCase{"object_as_json_text", Json::parse(R"({"a":[1]})"), R"({"a":[1]})", "text"}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

TEST(Connection, ReadsEveryStorageClass) {
  testing::TempDir dir;
  auto c = Connection::open(dir / "v.db");
  ASSERT_TRUE(c.ok());
  // Blobs come back as arrays of byte values, an empty one as an empty array and not as null. The
  // byte ff is not valid in UTF-8 and is replaced by U+FFFD.
  auto rows = c->select(
      "SELECT x'00ff10' AS blob, x'' AS empty_blob, CAST(x'41ff42' AS TEXT) AS bad_text, 7 AS i, 0.5 AS r, NULL AS n");
  ASSERT_TRUE(rows.ok()) << rows.message();
  EXPECT_EQ(*rows,
            Json::parse(R"([{"blob":[0,255,16],"empty_blob":[],"bad_text":"A\ufffdB","i":7,"r":0.5,"n":null}])"));
  // The reply must serialise: the replaced text is valid UTF-8.
  EXPECT_NO_THROW((void)rows->dump());
}

TEST(Connection, Placeholders) {
  testing::TempDir dir;
  auto c = Connection::open(dir / "v.db");
  ASSERT_TRUE(c.ok());
  // The number picks the value, whatever the order in the text, and a number may be used more than
  // once.
  auto dollar = c->select("SELECT $2 AS a, $1 AS b, $2 AS c", Json::array({"one", "two"}));
  ASSERT_TRUE(dollar.ok()) << dollar.message();
  EXPECT_EQ(*dollar, Json::parse(R"([{"a":"two","b":"one","c":"two"}])"));
  // A bare ? takes the number after the largest one so far: the first is 1, then comes ?3, and the
  // last is 4. The value 2 is given but not used, which is no error.
  auto question = c->select("SELECT ? AS a, ?3 AS c, ? AS d", Json::array({1, 2, 3, 4}));
  ASSERT_TRUE(question.ok()) << question.message();
  EXPECT_EQ(*question, Json::parse(R"([{"a":1,"c":3,"d":4}])"));

  // Refused with a message, where SQLite itself would read the unbound parameter as NULL.
  auto too_few = c->select("SELECT ?, ?", Json::array({1}));
  ASSERT_FALSE(too_few.ok());
  EXPECT_EQ(too_few.message(), "the query needs at least 2 bound values, but 1 were given");
  auto named = c->select("SELECT :name", Json::array({1}));
  ASSERT_FALSE(named.ok());
  EXPECT_NE(named.message().find("unsupported placeholder :name"), std::string::npos);
}

TEST(Connection, SeveralStatementsRunInOrderAndStopAtTheFirstFailure) {
  testing::TempDir dir;
  auto c = Connection::open(dir / "v.db");
  ASSERT_TRUE(c.ok());
  // All statements share one list of values: the second uses $1 twice and the third uses $2. The
  // counts are added up, 2 + 1 = 3, and the last id is that of the third row. The comment at the
  // end is not taken for another statement.
  auto all = c->execute(
      "CREATE TABLE t (x INTEGER PRIMARY KEY, y);\n"
      "INSERT INTO t (y) VALUES ($1), ($1);\n"
      "INSERT INTO t (y) VALUES ($2); -- trailing comment\n",
      Json::array({"a", "b"}));
  ASSERT_TRUE(all.ok()) << all.message();
  EXPECT_EQ(all->rows_affected, 3u);
  EXPECT_EQ(all->last_insert_id, 3);

  // The rows of both selects come back in one array, in the order of the statements, though their
  // columns differ.
  auto rows = c->select("SELECT y FROM t WHERE x = 1; SELECT count(*) AS n FROM t");
  ASSERT_TRUE(rows.ok()) << rows.message();
  EXPECT_EQ(*rows, Json::parse(R"([{"y":"a"},{"n":3}])"));

  // There is no transaction around the text, so 'c' was committed by its own statement and stays,
  // while 'd' is never reached.
  auto failing = c->execute(
      "INSERT INTO t (y) VALUES ('c'); INSERT INTO missing VALUES (1); INSERT INTO t (y) VALUES ('d')");
  ASSERT_FALSE(failing.ok());
  EXPECT_EQ(failing.message(), "no such table: missing");
  auto after = c->select("SELECT group_concat(y) AS ys FROM t");
  EXPECT_EQ((*after)[0]["ys"], "a,a,b,c") << "the statement after the failure must not run";

  // The first statement is valid, so the error must come from the rest of the text.
  auto syntax = c->execute("SELECT 1; SELEC 2");
  ASSERT_FALSE(syntax.ok());
  EXPECT_NE(syntax.message().find("syntax error"), std::string::npos) << syntax.message();
}

TEST(Connection, RowsAffectedLeavesOutTriggerWork) {
  testing::TempDir dir;
  const auto path = dir / "tavelin.db";
  // The migrated schema is needed here: it has the conversations and messages tables, with the
  // triggers the count must leave out.
  ASSERT_TRUE(prepare_database(path, SqlPluginOptions{}).ok());
  auto c = Connection::open(path);
  ASSERT_TRUE(c.ok());
  // The message below refers to this conversation, and foreign keys are enforced.
  auto ins = c->execute("INSERT INTO conversations (id, title, created_at, updated_at) VALUES ('c', 't', 1, 1)");
  ASSERT_TRUE(ins.ok());
  auto msg = c->execute(
      "INSERT INTO messages (id, conversation_id, role, content, timestamp) VALUES ('m', 'c', 'user', 'x', 1)");
  ASSERT_TRUE(msg.ok()) << msg.message();
  EXPECT_EQ(msg->rows_affected, 1u);
  auto ddl = c->execute("CREATE TABLE extra (x)");
  ASSERT_TRUE(ddl.ok());
  EXPECT_EQ(ddl->rows_affected, 0u) << "a statement that changes no rows must not repeat the last count";
}

TEST(Connection, SettingsAndRefusals) {
  testing::TempDir dir;
  auto c = Connection::open(dir / "s.db");
  ASSERT_TRUE(c.ok());
  auto pragmas = c->select(
      "SELECT (SELECT foreign_keys FROM pragma_foreign_keys) AS fk, "
      "(SELECT timeout FROM pragma_busy_timeout) AS busy, "
      "(SELECT recursive_triggers FROM pragma_recursive_triggers) AS recursive, "
      "(SELECT journal_mode FROM pragma_journal_mode) AS journal");
  ASSERT_TRUE(pragmas.ok()) << pragmas.message();
  // Foreign keys on, five seconds of waiting for a lock, no recursive triggers, and a write-ahead
  // log. The time limits in the tests below rely on those five seconds.
  EXPECT_EQ(*pragmas, Json::parse(R"([{"fk":1,"busy":5000,"recursive":0,"journal":"wal"}])"));

  // The refusals that page connections add are in page_sql_test.cpp; these hold for every connection.
  for (auto source : {SqlSource::page, SqlSource::program}) {
    auto conn = Connection::open(dir / "s.db", {.source = source});
    ASSERT_TRUE(conn.ok());
    // The refusal comes before the library is looked for, so the test does not depend on the path
    // being there.
    auto ext = conn->execute("SELECT load_extension('/usr/lib/x86_64-linux-gnu/libsqlite3.so.0')");
    ASSERT_FALSE(ext.ok());
    EXPECT_EQ(ext.message(), "not authorized");
    // The file name is bound, not written in the SQL, so the refusal cannot rest on reading the
    // name in the text.
    auto attach = conn->execute("ATTACH DATABASE ? AS o", Json::array({(dir / "other.db").string()}));
    ASSERT_FALSE(attach.ok());
    EXPECT_EQ(attach.message(), "not authorized: no other database file can be attached");
  }
  // Defensive mode: the schema text cannot be edited even where writable_schema may be set.
  auto program = Connection::open(dir / "s.db", {.source = SqlSource::program});
  ASSERT_TRUE(program.ok());
  ASSERT_TRUE(program->execute("CREATE TABLE t (x)"));
  // The failure has to be that of the UPDATE, so the message is searched for the table's name.
  auto schema = program->execute("PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'x' WHERE name = 't'");
  ASSERT_FALSE(schema.ok());
  EXPECT_NE(schema.message().find("sqlite_master"), std::string::npos) << schema.message();
  EXPECT_FALSE(std::filesystem::exists(dir / "other.db")) << "no SQL may create a second database file";
}

// A service over a freshly migrated database, with helpers that play a page's part. The owner
// strings stand for window labels.
class Service : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "tavelin.db";
    // Done before the service exists, since its connections expect the schema to be in place.
    ASSERT_TRUE(prepare_database(path_, SqlPluginOptions{}).ok());
    service_ = std::make_unique<SqlService>("sqlite:tavelin.db", path_);
  }
  // Tests that play a restart have reset the service already; resetting it again does nothing.
  void TearDown() override { service_.reset(); }

  // A page's call by name, with its arguments as the page sends them (well formed: reading them
  // is the plugin's part, tested in sql_plugin_test.cpp).
  std::future<base::Result<Json>> start(const std::string& owner, std::string_view command, Json args) {
    // Shared, because the reply can come after start has returned, and because the callback is
    // copied, which a promise is not.
    auto promise = std::make_shared<std::promise<base::Result<Json>>>();
    auto future = promise->get_future();
    // Replies as values, as a page receives them (a select's text parsed).
    auto done = [promise](base::Result<SqlReply> r) {
      if (!r) return promise->set_value(r.error());
      // A select answers with JSON text and the other calls with a value; parsing the text lets
      // the tests compare both in the same way.
      if (auto* text = std::get_if<JsonText>(&r.value())) return promise->set_value(Json::parse(text->text));
      promise->set_value(std::get<Json>(std::move(r).value()));
    };
    // Missing arguments get defaults: no db becomes an empty name and no values an empty list.
    const std::string db = args.value("db", "");
    const Json values = args.value("values", Json::array());
    // load, execute and select answer through the callback. close returns its answer directly, so
    // the promise is set on the spot; without a db it is passed nullopt, which is not the same as
    // an empty name.
    if (command == "load") service_->load(owner, db, done);
    else if (command == "execute") service_->execute(owner, db, args.value("query", ""), values, done);
    else if (command == "select") service_->select(owner, db, args.value("query", ""), values, done);
    else if (command == "close")
      promise->set_value(Json(service_->close(owner, args.contains("db") ? std::optional(db) : std::nullopt)));
    else ADD_FAILURE() << "no sql call " << command;
    return future;
  }
  base::Result<Json> call(const std::string& owner, std::string_view command, Json args) {
    auto f = start(owner, command, std::move(args));
    // Turns a reply that never comes into an error, so the test fails instead of hanging.
    if (f.wait_for(10s) != std::future_status::ready) return base::err("timed out");
    return f.get();
  }
  // A failure is recorded but does not end the test; the caller then gets a null value. args is
  // copied into the call because the message prints it.
  Json ok(const std::string& owner, std::string_view command, Json args) {
    auto r = call(owner, command, args);
    EXPECT_TRUE(r.ok()) << command << " " << args.dump() << ": " << r.message();
    return r ? *r : Json();
  }
  static Json q(std::string query, Json values = Json::array()) {
    return {{"db", "sqlite:tavelin.db"}, {"query", std::move(query)}, {"values", std::move(values)}};
  }
  static Json load() { return {{"db", "sqlite:tavelin.db"}}; }

  testing::TempDir dir_;
  std::filesystem::path path_;
  std::unique_ptr<SqlService> service_;
};

TEST_F(Service, PageCallsMapValuesBothWays) {
  EXPECT_EQ(ok("main", "load", load()), "sqlite:tavelin.db");
  auto created = ok("main", "execute",
                    q("INSERT INTO system_prompts (name, prompt) VALUES ($1, $2)", Json::array({"Coach", "Be brief"})));
  ASSERT_TRUE(created.is_array());
  // execute answers with a pair: the rows affected, then the last insert id. The select below
  // binds that id.
  EXPECT_EQ(created[0], 1);
  EXPECT_EQ(created[1], 1);
  auto rows = ok("main", "select",
                 q("SELECT id, name, deleted_at, dirty FROM system_prompts WHERE id = ?", Json::array({created[1]})));
  EXPECT_EQ(rows, Json::parse(R"([{"id":1,"name":"Coach","deleted_at":null,"dirty":1}])"));

  auto missing_values = ok("main", "select", {{"db", "sqlite:tavelin.db"}, {"query", "SELECT 2 AS two"}});
  EXPECT_EQ(missing_values, Json::parse(R"([{"two":2}])"));
  // No conversation has the id 'none', so this also shows that foreign keys are enforced on the
  // service's connections.
  auto error = call(
      "main", "execute",
      q("INSERT INTO messages (id, conversation_id, role, content, timestamp) VALUES ('m', 'none', 'user', '', 0)"));
  ASSERT_FALSE(error.ok());
  EXPECT_EQ(error.message(), "FOREIGN KEY constraint failed");
}

TEST_F(Service, RefusesOtherDatabases) {
  struct Bad {
    const char* command;
    Json args;
    const char* error;
  };
  // Another name, an absolute path, a path that climbs out of the folder to a file of the right
  // name, and a query before any load. The errors are searched for as parts of the message.
  const std::vector<Bad> cases = {
      {"load",
       {{"db", "sqlite:other.db"}},
       "Failed to load database sqlite:other.db: only sqlite:tavelin.db can be loaded"},
      {"load", {{"db", "sqlite:/etc/passwd"}}, "only sqlite:tavelin.db can be loaded"},
      {"load", {{"db", "sqlite:../tavelin.db"}}, "only sqlite:tavelin.db can be loaded"},
      {"select", q("SELECT 1"), "database sqlite:tavelin.db is not loaded"},
  };
  for (const auto& bad : cases) {
    auto r = call("main", bad.command, bad.args);
    ASSERT_FALSE(r.ok()) << bad.command << " " << bad.args.dump();
    EXPECT_NE(r.message().find(bad.error), std::string::npos) << r.message();
  }
  // A refused load must not leave a connection behind, nor create the file it named.
  EXPECT_EQ(service_->open_connections(), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "other.db"));

  ok("main", "load", load());
  // The other way to a second file: not by load, but by SQL on the connection that was allowed.
  auto attach = call("main", "execute", q("ATTACH DATABASE ? AS o", Json::array({(dir_ / "x.db").string()})));
  ASSERT_FALSE(attach.ok());
  EXPECT_NE(attach.message().find("not authorized"), std::string::npos) << attach.message();
}

// Each owner has its own connection. main sees its open insert and counts 1, while dashboard still
// counts 0 and is not held up; after COMMIT it counts 1 too.
TEST_F(Service, TransactionOfOneWindowIsInvisibleToAnother) {
  ok("main", "load", load());
  ok("dashboard", "load", load());
  ok("main", "execute", q("BEGIN"));
  ok("main", "execute", q("INSERT INTO synced_kv (key, value) VALUES ('k', 'v')"));
  const auto count = q("SELECT count(*) AS n FROM synced_kv");
  EXPECT_EQ(ok("main", "select", count)[0]["n"], 1);
  EXPECT_EQ(ok("dashboard", "select", count)[0]["n"], 0);
  ok("main", "execute", q("COMMIT"));
  EXPECT_EQ(ok("dashboard", "select", count)[0]["n"], 1);
}

TEST_F(Service, APageThatIsGoneLeavesNoTransactionBehind) {
  ok("main", "load", load());
  ok("dashboard", "load", load());
  ok("main", "execute", q("BEGIN"));
  // Takes the write lock, which main then holds when its page goes.
  ok("main", "execute", q("INSERT INTO synced_kv (key) VALUES ('lost')"));
  // A second load from the same page keeps its connection and its transaction.
  EXPECT_EQ(ok("main", "load", load()), "sqlite:tavelin.db");
  EXPECT_EQ(ok("main", "select", q("SELECT count(*) AS n FROM synced_kv"))[0]["n"], 1);

  // The window is destroyed, or its page reloads: the transaction is rolled back, the lock freed.
  service_->drop_owner("main");
  // What is left is dashboard's connection.
  EXPECT_EQ(service_->open_connections(), 1u);
  auto after = call("main", "select", q("SELECT 1"));
  EXPECT_EQ(after.message(), "database sqlite:tavelin.db is not loaded");
  const auto started = std::chrono::steady_clock::now();
  ok("dashboard", "execute", q("INSERT INTO synced_kv (key) VALUES ('kept')"));
  // Under the five seconds a connection waits for a lock, so a lock that was still held would be
  // noticed.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s) << "the write waited for a lock nobody holds";
  EXPECT_EQ(ok("dashboard", "select", q("SELECT group_concat(key) AS k FROM synced_kv"))[0]["k"], "kept");

  // The reloaded page starts afresh.
  ok("main", "load", load());
  // The new connection knows nothing of the old BEGIN, so there is nothing to commit.
  auto commit = call("main", "execute", q("COMMIT"));
  ASSERT_FALSE(commit.ok());
  EXPECT_NE(commit.message().find("no transaction is active"), std::string::npos) << commit.message();
}

TEST_F(Service, TwoWindowsWritingAtOnceBothSucceed) {
  ok("main", "load", load());
  ok("dashboard", "load", load());
  // main holds the write lock for a while; dashboard's writes wait for it instead of failing.
  ok("main", "execute", q("BEGIN IMMEDIATE"));
  ok("main", "execute", q("INSERT INTO synced_kv (key) VALUES ('main-0')"));
  std::vector<std::future<base::Result<Json>>> pending;
  // The first of these waits at the lock and the other 19 queue behind it, since one owner's calls
  // run one at a time.
  for (int i = 0; i < 20; ++i) {
    pending.push_back(start("dashboard", "execute",
                            q("INSERT INTO synced_kv (key) VALUES (?)", Json::array({"dash-" + std::to_string(i)}))));
  }
  // Long enough for dashboard to run into the lock, and well under the five seconds after which
  // its write would fail.
  std::this_thread::sleep_for(300ms);
  for (int i = 1; i < 20; ++i) {
    pending.push_back(start("main", "execute",
                            q("INSERT INTO synced_kv (key) VALUES (?)", Json::array({"main-" + std::to_string(i)}))));
  }
  pending.push_back(start("main", "execute", q("COMMIT")));
  for (auto& f : pending) {
    ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
    auto r = f.get();
    EXPECT_TRUE(r.ok()) << r.message();
  }
  // 20 rows from each window: main's first, its 19 later ones, and dashboard's 20.
  EXPECT_EQ(ok("dashboard", "select", q("SELECT count(*) AS n FROM synced_kv"))[0]["n"], 40);
}

TEST_F(Service, AFailedTextLeavesNoTransactionOpen) {
  ok("main", "load", load());
  ok("dashboard", "load", load());
  // The text opens the transaction itself and then fails. Left open, it would hold the write lock
  // and swallow the page's later writes.
  auto failed = call("main", "execute",
                     q("BEGIN; INSERT INTO synced_kv (key) VALUES ('half'); INSERT INTO missing VALUES (1)"));
  ASSERT_FALSE(failed.ok());
  // The note tells the page that its text was rolled back. It is missing from the error further
  // down, where the transaction was opened by an earlier call.
  EXPECT_EQ(failed.message(), "no such table: missing" + std::string(kRolledBackNote));

  // The next write is committed on its own: the other window sees it and can write at once.
  ok("main", "execute", q("INSERT INTO synced_kv (key) VALUES ('acknowledged')"));
  EXPECT_EQ(ok("dashboard", "select", q("SELECT group_concat(key) AS k FROM synced_kv"))[0]["k"], "acknowledged");
  const auto started = std::chrono::steady_clock::now();
  ok("dashboard", "execute", q("INSERT INTO synced_kv (key) VALUES ('other')"));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);

  // A transaction the page opened itself, before the failing text, stays the page's to end.
  ok("main", "execute", q("BEGIN"));
  auto inside = call("main", "execute", q("INSERT INTO synced_kv (key) VALUES ('x'); INSERT INTO missing VALUES (1)"));
  EXPECT_EQ(inside.message(), "no such table: missing");
  // Succeeds only if the transaction is still open, which shows that the failing text did not end
  // it.
  ok("main", "execute", q("ROLLBACK"));

  service_.reset();  // as at a restart
  auto c = Connection::open(path_);
  ASSERT_TRUE(c.ok());
  auto keys = c->select("SELECT group_concat(key) AS k FROM (SELECT key FROM synced_kv ORDER BY key)");
  ASSERT_TRUE(keys.ok());
  // Neither 'half' nor 'x' is there: one was rolled back by the service and the other by the page.
  EXPECT_EQ((*keys)[0]["k"], "acknowledged,other");
}

// Counts without end: only an interruption stops it.
const char* const kEndless =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) AS n FROM c";

TEST_F(Service, AnEndlessStatementHoldsUpOnlyItsOwnWindow) {
  std::vector<std::future<base::Result<Json>>> endless;
  // Six windows, each with a connection and an endless statement of its own; a small shared pool
  // of threads would be used up by them.
  for (int i = 0; i < 6; ++i) {
    const std::string owner = "w" + std::to_string(i);
    ok(owner, "load", load());
    endless.push_back(start(owner, "select", q(kEndless)));
  }
  auto queued = start("w0", "select", q("SELECT 1 AS one"));
  ok("main", "load", load());
  // Answers although six statements are running and will not end by themselves.
  EXPECT_EQ(ok("main", "select", q("SELECT 1 AS one"))[0]["one"], 1);
  EXPECT_EQ(queued.wait_for(100ms), std::future_status::timeout) << "w0's calls run in order, behind its endless one";

  // close interrupts the running statement and fails what waits behind it.
  EXPECT_EQ(ok("w0", "close", load()), true);
  ASSERT_EQ(endless[0].wait_for(10s), std::future_status::ready);
  // The running statement and the waiting one fail with different errors, so a page can tell a
  // call that was cut short from one that never began.
  EXPECT_EQ(endless[0].get().message(), "interrupted");
  ASSERT_EQ(queued.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(queued.get().message(), "database sqlite:tavelin.db was closed");

  // So does the window going away.
  for (int i = 1; i < 6; ++i) service_->drop_owner("w" + std::to_string(i));
  for (std::size_t i = 1; i < endless.size(); ++i) {
    ASSERT_EQ(endless[i].wait_for(10s), std::future_status::ready) << i;
    EXPECT_EQ(endless[i].get().message(), "interrupted");
  }
  // The replies can arrive shortly before the threads have ended, so the count is polled up to a
  // deadline.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (service_->running_threads() > 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(service_->running_threads(), 1u) << "only main's connection still has a thread";
  EXPECT_EQ(service_->open_connections(), 1u);
}

TEST_F(Service, EndingTheServiceRunsQueuedWritesAndStopsWhatNeverEnds) {
  ok("main", "load", load());
  // The futures are dropped at once. That does not block, since they come from promises and not
  // from std::async, so the writes are still queued when the service ends.
  for (int i = 0; i < 50; ++i) {
    (void)start("main", "execute",
                q("INSERT INTO sync_state (key, value) VALUES (?, 'v')", Json::array({"k" + std::to_string(i)})));
  }
  // Ending the service has to work through the queue first; the count is then read on a fresh
  // connection.
  service_.reset();
  auto c = Connection::open(path_);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ((*c->select("SELECT count(*) AS n FROM sync_state"))[0]["n"], 50)
      << "writes queued before the end must land";

  // The third argument limits how long the end may wait for running calls. It is kept short here
  // because the statement below never finishes.
  service_ = std::make_unique<SqlService>("sqlite:tavelin.db", path_, 200ms);
  ok("main", "load", load());
  auto endless = start("main", "select", q(kEndless));
  auto behind = start("main", "execute", q("INSERT INTO sync_state (key, value) VALUES ('late', 'v')"));
  const auto started = std::chrono::steady_clock::now();
  service_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  // A wait of zero: the replies must have been given by the time the destructor returned, so no
  // page call is left without an answer.
  ASSERT_EQ(endless.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(endless.get().message(), "interrupted");
  ASSERT_EQ(behind.wait_for(0s), std::future_status::ready);
  // The insert was behind the endless statement and is refused, not run late.
  EXPECT_EQ(behind.get().message(), "database sqlite:tavelin.db was closed");
}

TEST_F(Service, CallsOfOneWindowRunInTheOrderMade) {
  ok("main", "load", load());
  std::vector<std::future<base::Result<Json>>> pending;
  pending.push_back(start("main", "execute", q("BEGIN")));
  // None of these waits for the one before, so their order rests on the service's queue alone.
  for (int i = 0; i < 200; ++i) {
    pending.push_back(
        start("main", "execute",
              q("INSERT INTO sync_state (key, value) VALUES (?, ?)", Json::array({"k" + std::to_string(i), i}))));
  }
  pending.push_back(start("main", "execute", q("COMMIT")));
  // The inner select sorts by rowid, the order of insertion, so the joined values show the order
  // in which the calls ran.
  pending.push_back(
      start("main", "select", q("SELECT group_concat(value) AS v FROM (SELECT value FROM sync_state ORDER BY rowid)")));
  // Starts as an error because a Result needs some content; the loop leaves the reply to the last
  // call in it, which is the select.
  base::Result<Json> last = base::Error{};
  for (auto& f : pending) {
    last = f.get();
    ASSERT_TRUE(last.ok()) << last.message();
  }
  std::string expected;
  // No comma before the first number: "0,1,2" and so on up to 199.
  for (int i = 0; i < 200; ++i) expected += (i ? "," : "") + std::to_string(i);
  EXPECT_EQ((*last)[0]["v"], expected);
}

TEST_F(Service, CloseEndsTheWindowsConnectionOnly) {
  ok("main", "load", load());
  ok("dashboard", "load", load());
  EXPECT_EQ(ok("main", "close", load()), true);
  // false says that there was nothing left to close; it is an answer and not an error.
  EXPECT_EQ(ok("main", "close", load()), false);
  auto after = call("main", "select", q("SELECT 1"));
  ASSERT_FALSE(after.ok());
  EXPECT_EQ(after.message(), "database sqlite:tavelin.db is not loaded");
  EXPECT_EQ(ok("dashboard", "select", q("SELECT 1 AS one"))[0]["one"], 1);
  // Without a db argument close still ends the window's connection.
  EXPECT_EQ(ok("dashboard", "close", Json::object()), true);
  EXPECT_EQ(service_->open_connections(), 0u);
}

}  // namespace
}  // namespace tavelin
