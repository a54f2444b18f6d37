// Change tracking as the synchronisation relies on it. Each case runs `setup` and `action` on
// a freshly migrated database, then `check`, a SELECT whose every column must be 1; ?1 and ?2
// are the millisecond clock just before and just after the action.
#include <tavelin/database/connection.h>
#include <tavelin/database/sql_plugin.h>

#include <gtest/gtest.h>

#include <chrono>

#include <testing/files.h>

namespace tavelin {
namespace {

using base::Json;

// One row of the table at the end, read by `Behave`. The members are raw pointers to string
// literals, which live for the whole program, so copies of a case stay valid. Leaving out the last
// initialiser makes `error` null, and that means the action has to succeed.
struct TriggerCase {
  // Becomes the suffix of the generated test's name, so it must be unique in the table and hold
  // only letters, digits and underscores.
  const char* name;
  // Appended to `kCleanRows`, which ends by setting `applying` back to 0, so a case that sets it
  // to 1 here keeps tracking off during its action. Use "" for no extra setup: null can't be
  // appended to a std::string.
  const char* setup;
  // May hold several statements separated by semicolons. It runs without bound values, so `?1` and
  // `?2` belong in `check` only.
  const char* action;
  // A failing case may still give a check, to prove that the refused statement left the rows as
  // they were.
  const char* check;            // nullptr when the action must fail
  // Compared as a substring, so a short text such as "CHECK constraint failed" also matches a
  // message that goes on to quote the constraint.
  const char* error = nullptr;  // the failure text expected from the action
};

// Uses the wall clock, since the result is compared with stamps stored in the database as
// milliseconds since 1970; a steady clock has no such fixed origin. A clock set back or forward
// during a test could put a stamp outside the window.
std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Rows written without change tracking, so a case starts from clean rows.
constexpr const char* kCleanRows = R"sql(
  UPDATE _sync_meta SET applying = 1;
  INSERT INTO conversations (id, title, created_at, updated_at, dirty) VALUES ('c1', 'Standup', 10, 20, 0);
  INSERT INTO messages (id, conversation_id, role, content, timestamp, updated_at, dirty)
    VALUES ('m1', 'c1', 'user', 'hello', 15, 15, 0);
  INSERT INTO memories (id, kind, content, created_at, updated_at, dirty) VALUES ('k1', 'file', 'chunk', 30, 30, 0);
  INSERT INTO sessions (id, name, created_at, updated_at, dirty) VALUES ('s1', 'Work', 40, 40, 0);
  INSERT INTO system_prompts (name, prompt, created_at, updated_at, sync_id, sync_updated_at, dirty)
    VALUES ('Coach', 'Be brief', '2000-01-01 00:00:00', '2000-01-01 00:00:00', 'aaaa', 50, 0);
  UPDATE _sync_meta SET applying = 0;
)sql";

// Holds no state: each case builds its own directory, database and connection in the test body, so
// cases can't see each other's rows.
class Triggers : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(Triggers, Behave) {
  const auto& tc = GetParam();
  // Declared before the connection and so destroyed after it: the database is closed before its
  // directory object goes away.
  testing::TempDir dir;
  const auto path = dir / "tavelin.db";
  // Has to come before the seeding, which needs the tables and the `_sync_meta` row to exist.
  ASSERT_TRUE(prepare_database(path, SqlPluginOptions{}).ok());
  auto opened = Connection::open(path);
  ASSERT_TRUE(opened.ok()) << opened.message();
  auto& c = *opened;
  {
    // The seed and the case's setup run as one batch, in that order. The seed ends with a
    // semicolon, so the setup can follow directly. Its stamps are tiny (15, 20, 30, 40, 50), far
    // below any current clock, so a row that was not stamped can't fall inside the window by
    // chance.
    auto setup = c.execute(std::string(kCleanRows) + tc.setup);
    ASSERT_TRUE(setup.ok()) << setup.message();
  }
  // The SQL clock truncates a julian-day double, so it may read up to 1 ms early.
  const auto before = now_ms() - 1;
  // Run between the two clock readings, so a stamp written by a trigger must lie in the inclusive
  // range. If the clock reads 5000 on both sides, the window is 4999 to 5001, and an SQL reading
  // of 4999 still passes.
  auto action = c.execute(tc.action);
  const auto after = now_ms() + 1;
  // The branch depends on `error`, not on `check`, because a case may have both.
  if (tc.error != nullptr) {
    // Stops the test on an unexpected success, before the failure message is read.
    ASSERT_FALSE(action.ok()) << "the action should have failed";
    // Non-fatal, so a wrong message is reported and the rows are still checked below.
    EXPECT_NE(action.message().find(tc.error), std::string::npos) << action.message();
  } else {
    ASSERT_TRUE(action.ok()) << action.message();
  }
  // Refused actions with nothing to inspect end here. Others go on: after the refused role, for
  // example, the check expects one message and a conversation still at 20.
  if (tc.check == nullptr) return;
  // Both values are passed to every check, even one that uses only `?1` or neither.
  auto rows = c.select(tc.check, Json::array({before, after}));
  ASSERT_TRUE(rows.ok()) << rows.message();
  // Several checks have no WHERE and rely on the seed's single row per table, so an extra row
  // fails here. An empty result must stop too, as the loop below reads row 0.
  ASSERT_EQ(rows->size(), 1u) << rows->dump();
  // The key is the column's alias, so the alias is what tells a reader which condition failed.
  for (const auto& [column, value] : (*rows)[0].items()) {
    // A comparison with SQL NULL gives NULL, not 1, so a missing stamp fails a BETWEEN. Checks
    // that expect no stamp therefore use IS NULL.
    EXPECT_EQ(value, 1) << "check `" << column << "` failed";
  }
}

// The table pairs tracked writes with the same kinds of write under `applying = 1`. An inserted
// message keeps a given `updated_at` of 42, while an update that sets 7 is overridden by the
// clock; both also mark the conversation. While applying, the seeded stamps must survive, except
// the persona's text time, which is still refreshed as its sync clock stays at 50. Text times have
// whole seconds, so those checks divide `?1` by 1000, dropping the fraction: 1999 gives second 1,
// and a stamp made within that second passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Triggers,
    ::testing::Values(
        TriggerCase{"persona_insert_gets_sync_id_and_clock", "",
                    "INSERT INTO system_prompts (name, prompt) VALUES ('New', 'p')",
                    "SELECT length(sync_id) = 32 AS len, sync_id NOT GLOB '*[^0-9a-f]*' AS lower_hex, "
                    "sync_updated_at BETWEEN ?1 AND ?2 AS clock, dirty = 1 AS dirty "
                    "FROM system_prompts WHERE name = 'New'"},
        TriggerCase{"persona_insert_keeps_given_sync_id", "",
                    "INSERT INTO system_prompts (name, prompt, sync_id) VALUES ('New', 'p', 'given')",
                    "SELECT sync_id = 'given' AS kept, sync_updated_at BETWEEN ?1 AND ?2 AS clock "
                    "FROM system_prompts WHERE name = 'New'"},
        TriggerCase{"persona_update_stamps_text_time_clock_and_dirty", "",
                    "UPDATE system_prompts SET name = 'Mentor' WHERE sync_id = 'aaaa'",
                    "SELECT updated_at >= datetime(?1 / 1000, 'unixepoch') AS text_time, "
                    "sync_updated_at BETWEEN ?1 AND ?2 AS clock, dirty = 1 AS dirty FROM system_prompts"},
        TriggerCase{"persona_second_sync_id_refused", "",
                    "INSERT INTO system_prompts (name, prompt, sync_id) VALUES ('Twin', 'p', 'aaaa')",
                    "SELECT count(*) = 1 AS unchanged FROM system_prompts",
                    "UNIQUE constraint failed: system_prompts.sync_id"},
        TriggerCase{"message_insert_without_clock_stamps_it_and_the_conversation", "",
                    "INSERT INTO messages (id, conversation_id, role, content, timestamp) "
                    "VALUES ('m2', 'c1', 'assistant', 'hi', 1000)",
                    "SELECT m.updated_at BETWEEN ?1 AND ?2 AS message_clock, m.dirty = 1 AS message_dirty, "
                    "c.updated_at BETWEEN ?1 AND ?2 AS conversation_clock, c.dirty = 1 AS conversation_dirty "
                    "FROM messages m JOIN conversations c ON c.id = m.conversation_id WHERE m.id = 'm2'"},
        TriggerCase{"message_insert_with_clock_keeps_it", "",
                    "INSERT INTO messages (id, conversation_id, role, content, timestamp, updated_at) "
                    "VALUES ('m2', 'c1', 'user', 'hi', 1000, 42)",
                    "SELECT m.updated_at = 42 AS kept, c.updated_at BETWEEN ?1 AND ?2 AS conversation_clock, "
                    "c.dirty = 1 AS conversation_dirty "
                    "FROM messages m JOIN conversations c ON c.id = m.conversation_id WHERE m.id = 'm2'"},
        TriggerCase{"message_update_marks_it_and_its_conversation", "",
                    "UPDATE messages SET content = 'edited', updated_at = 7 WHERE id = 'm1'",
                    "SELECT m.updated_at BETWEEN ?1 AND ?2 AS stamp_overrides_given, m.dirty = 1 AS dirty, "
                    "c.updated_at BETWEEN ?1 AND ?2 AS conversation_clock, c.dirty = 1 AS conversation_dirty "
                    "FROM messages m JOIN conversations c ON c.id = m.conversation_id"},
        TriggerCase{"soft_delete_is_an_update", "", "UPDATE conversations SET deleted_at = 5 WHERE id = 'c1'",
                    "SELECT deleted_at = 5 AS tombstone, updated_at BETWEEN ?1 AND ?2 AS clock, dirty = 1 AS dirty "
                    "FROM conversations"},
        TriggerCase{
            "memory_insert_and_session_update", "",
            "INSERT INTO memories (id, kind, content, created_at) VALUES ('k2', 'note', 'n', 1);"
            "UPDATE sessions SET name = 'Home' WHERE id = 's1'",
            "SELECT (SELECT updated_at BETWEEN ?1 AND ?2 AND dirty = 1 FROM memories WHERE id = 'k2') AS memory, "
            "(SELECT updated_at BETWEEN ?1 AND ?2 AND dirty = 1 FROM sessions) AS session"},
        TriggerCase{"memory_update_and_session_insert", "",
                    "UPDATE memories SET content = 'new' WHERE id = 'k1';"
                    "INSERT INTO sessions (id, name, created_at) VALUES ('s2', 'Trip', 1)",
                    "SELECT (SELECT updated_at BETWEEN ?1 AND ?2 AND dirty = 1 FROM memories) AS memory, "
                    "(SELECT updated_at BETWEEN ?1 AND ?2 FROM sessions WHERE id = 's2') AS session"},
        TriggerCase{"nothing_tracked_while_applying", "UPDATE _sync_meta SET applying = 1;",
                    "INSERT INTO messages (id, conversation_id, role, content, timestamp) "
                    "VALUES ('m2', 'c1', 'user', 'pulled', 99);"
                    "UPDATE messages SET content = 'pulled edit' WHERE id = 'm1';"
                    "UPDATE conversations SET title = 'Pulled' WHERE id = 'c1';"
                    "INSERT INTO memories (id, kind, content, created_at) VALUES ('k2', 'file', 'x', 1);"
                    "UPDATE memories SET content = 'y' WHERE id = 'k1';"
                    "UPDATE sessions SET name = 'Pulled' WHERE id = 's1';"
                    "INSERT INTO system_prompts (name, prompt, sync_id) VALUES ('Pulled', 'p', 'bbbb');",
                    "SELECT (SELECT updated_at IS NULL FROM messages WHERE id = 'm2') AS new_message_unstamped, "
                    "(SELECT updated_at = 15 AND dirty = 0 FROM messages WHERE id = 'm1') AS message_clean, "
                    "(SELECT updated_at = 20 AND dirty = 0 FROM conversations) AS conversation_untouched, "
                    "(SELECT updated_at IS NULL FROM memories WHERE id = 'k2') AS new_memory_unstamped, "
                    "(SELECT updated_at = 30 AND dirty = 0 FROM memories WHERE id = 'k1') AS memory_clean, "
                    "(SELECT updated_at = 40 AND dirty = 0 FROM sessions) AS session_clean, "
                    "(SELECT sync_updated_at IS NULL FROM system_prompts WHERE sync_id = 'bbbb') AS persona_unstamped"},
        TriggerCase{
            "persona_text_time_still_refreshed_while_applying", "UPDATE _sync_meta SET applying = 1;",
            "UPDATE system_prompts SET prompt = 'Pulled' WHERE sync_id = 'aaaa'",
            "SELECT updated_at >= datetime(?1 / 1000, 'unixepoch') AS text_time, sync_updated_at = 50 AS clock_kept, "
            "dirty = 0 AS clean FROM system_prompts"},
        TriggerCase{
            "role_outside_its_set_refused", "",
            "INSERT INTO messages (id, conversation_id, role, content, timestamp) "
            "VALUES ('m2', 'c1', 'tool', 'x', 1)",
            "SELECT count(*) = 1 AS no_row, (SELECT updated_at = 20 FROM conversations) AS conversation_untouched "
            "FROM messages",
            "CHECK constraint failed: role IN ('user', 'assistant', 'system')"},
        TriggerCase{"kind_outside_its_set_refused", "",
                    "INSERT INTO memories (id, kind, content, created_at) VALUES ('k2', 'person', 'x', 1)", nullptr,
                    "CHECK constraint failed"},
        TriggerCase{"message_without_conversation_refused", "",
                    "INSERT INTO messages (id, conversation_id, role, content, timestamp) "
                    "VALUES ('m2', 'nope', 'user', 'x', 1)",
                    nullptr, "FOREIGN KEY constraint failed"},
        TriggerCase{"deleting_a_conversation_deletes_its_messages", "", "DELETE FROM conversations WHERE id = 'c1'",
                    "SELECT count(*) = 0 AS cascaded FROM messages"},
        TriggerCase{"synced_kv_is_not_stamped", "",
                    "INSERT INTO synced_kv (key, value) VALUES ('stt_language', 'en');"
                    "UPDATE synced_kv SET value = 'de' WHERE key = 'stt_language'",
                    "SELECT updated_at = 0 AS unstamped, dirty = 1 AS default_dirty FROM synced_kv"}),
    [](const ::testing::TestParamInfo<TriggerCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavelin
