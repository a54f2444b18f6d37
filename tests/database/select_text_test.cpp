// Connection::select_text writes the reply text of a select straight from the statement; it must
// be the very text the value path (select, then base::json_text) gives for the same rows.
#include <tavelin/database/connection.h>

#include <base/json_text.h>
#include <gtest/gtest.h>

#include <testing/files.h>

namespace tavelin {
namespace {

using base::Json;

// One SQL text, run down both paths. values holds the bound parameters and stays an empty array
// where the text has no placeholders.
struct TextCase {
  const char* name;
  std::string sql;
  Json values = Json::array();
};

class SelectText : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = Connection::open(dir_ / "t.db");
    ASSERT_TRUE(c.ok()) << c.message();
    // Connection comes out of a Result, so the member is an optional that is filled once the
    // opening has succeeded.
    conn_.emplace(std::move(c).value());
    // Every storage class in one column, and texts that need escaping or replacing.
    ASSERT_TRUE(conn_
                    ->execute(R"(
      CREATE TABLE mixed (id INTEGER PRIMARY KEY, v);
      INSERT INTO mixed (v) VALUES
        (NULL), (9223372036854775807), (-9223372036854775807 - 1), (0), (-1),
        (0.1), (1e300), (-0.0), (1.0), (4.9e-324), (1.7976931348623157e308), (-2.5e-7), (123456789012345680000.0),
        ('plain'), (''), ('say "hi" \ back\slash'), (char(1, 8, 9, 10, 12, 13, 31, 127)), ('héllo ✓ 😀 ∑'),
        (CAST(x'61ff62' AS TEXT)), (CAST(x'eda080' AS TEXT)), (CAST(x'f4908080' AS TEXT)), (CAST(x'e282' AS TEXT)),
        (CAST(x'c0af' AS TEXT)), (CAST(x'610062' AS TEXT)), (CAST(x'e2829a' AS TEXT)),
        (x''), (x'00ff7f80'), (zeroblob(3));
    )")
                    .ok());
  }

  testing::TempDir dir_;
  // Declared after dir_ and so destroyed before it: the connection closes while the folder object
  // still exists.
  std::optional<Connection> conn_;
};

// Neither result is compared with a fixed text here, so this shows that the paths agree, not that
// the format is right; the next test pins the format.
TEST_F(SelectText, IsTheTextOfTheValuePathForTrickyRows) {
  const std::vector<TextCase> cases = {
      {"every storage class", "SELECT id, v, typeof(v) AS type FROM mixed ORDER BY id"},
      {"computed values",
       "SELECT 1e999 AS inf, -1e999 AS ninf, 0.5 * 3 AS r, 7 / 2 AS i, 'x' || char(0) || 'y' AS nul"},
      {"bound values", "SELECT ? AS a, ? AS b, ? AS c, ? AS d, $1 AS again",
       Json::array({1.5, "q\"uote", nullptr, -42})},
      {"one name for several columns", "SELECT 1 AS a, 2 AS b, 3 AS a, 4 AS c, 5 AS b"},
      {"names that need escaping",
       "SELECT 1 AS \"quo\"\"te\", 2 AS \"tab\t\", 3 AS \"ünï\", 4 AS \"\", "
       "5 AS \"bad\xff name\""},
      {"rows of several statements",
       "SELECT 1 AS x; UPDATE mixed SET v = v WHERE 0; SELECT 2 AS w, 'y' AS y; "
       "SELECT 3 AS x WHERE 0; SELECT v FROM mixed WHERE id < 3"},
      {"no rows", "SELECT v FROM mixed WHERE 0"},
      {"only whitespace after the statement", "SELECT 1 AS one;  -- done\n  "},
      // Past the size where the text reserves far ahead, in many rows and in one value.
      {"many rows",
       "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 40000) "
       "SELECT i, i * 0.1 AS tenth, printf('row-%08d', i) AS name, NULL AS none FROM r"},
      {"one large text and blob", "SELECT printf('%.*c', 3000000, 'z') AS text, zeroblob(400000) AS blob"},
  };
  // Both paths run the whole text on one connection, so a case must not change what the second run
  // reads. That is why the UPDATE among the cases has WHERE 0.
  for (const auto& c : cases) {
    auto values = conn_->select(c.sql, c.values);
    auto text = conn_->select_text(c.sql, c.values);
    ASSERT_TRUE(values.ok()) << c.name << ": " << values.message();
    ASSERT_TRUE(text.ok()) << c.name << ": " << text.message();
    const std::string expected = base::json_text(*values);
    // EXPECT_EQ on multi-megabyte texts would print them whole.
    EXPECT_TRUE(*text == expected) << c.name << ":\n  text:  " << text->substr(0, 400)
                                   << "\n  value: " << expected.substr(0, 400);
  }
}

// Spelled out by hand, since two paths that share a mistake would still agree. The name n is used
// twice: it keeps its first place and takes the last value, 1. The byte ff becomes U+FFFD (EF BF
// BD), the blob 00ff becomes [0,255], 2.0 keeps its fraction and infinity becomes null.
TEST_F(SelectText, WritesNumbersTextsAndBlobsAsThePagesReadThem) {
  auto text = conn_->select_text(
      "SELECT NULL AS n, 9223372036854775807 AS i, 0.1 AS r, 1e300 AS big, 2.0 AS two, 'a\"\\' || char(10) AS t, "
      "CAST(x'61ff62' AS TEXT) AS bad, x'00ff' AS b, 1e999 AS inf, 1 AS n");
  ASSERT_TRUE(text.ok()) << text.message();
  EXPECT_EQ(*text,
            "[{\"n\":1,\"i\":9223372036854775807,\"r\":0.1,\"big\":1e+300,\"two\":2.0,\"t\":\"a\\\"\\\\\\n\","
            "\"bad\":\"a\xEF\xBF\xBD"
            "b\",\"b\":[0,255],\"inf\":null}]");
}

TEST_F(SelectText, FailsAsSelectDoes) {
  // Three moments of failure: the first statement cannot be prepared; the second fails after the
  // first has already given a row; and ?2 needs two values where one is bound.
  for (const char* sql : {"SELECT * FROM nowhere", "SELECT 1 AS x; SELECT nope FROM mixed", "SELECT ?2"}) {
    auto values = conn_->select(sql, Json::array({1}));
    auto text = conn_->select_text(sql, Json::array({1}));
    ASSERT_FALSE(values.ok()) << sql;
    ASSERT_FALSE(text.ok()) << sql;
    // A page must not be able to tell from the error which path ran its query.
    EXPECT_EQ(text.message(), values.message()) << sql;
  }
}

}  // namespace
}  // namespace tavelin
