#pragma once
// One SQLite connection with the settings every Tavelin connection needs: foreign keys on, a
// 5-second busy timeout, recursive triggers off, defensive mode, no extension loading and no
// ATTACH/DETACH (page SQL reaches these connections, so nothing may leave the one file).
//
// Values travel as JSON: null, booleans (stored as 0/1), integers, reals and texts; arrays and
// objects are stored as their JSON text. Reading gives integers, reals, texts (invalid UTF-8
// replaced by U+FFFD), null, and BLOBs as arrays of byte values.
//
// Placeholders: `?`, `?NNN` and `$N` all refer to values[N-1]; in a text with several
// statements each statement numbers its own placeholders the same way, from the same values.
#include <base/json.h>
#include <base/result.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;

namespace tavelin {

struct ExecResult {
  std::uint64_t rows_affected = 0;  // summed over the statements of the text
  std::int64_t last_insert_id = 0;  // the connection's last insert rowid afterwards
};

class Connection {
 public:
  // Opens (creating when missing) the file at `path` and applies the settings. A file that did
  // not exist or was empty is switched to write-ahead logging.
  static base::Result<Connection> open(const std::filesystem::path& path);

  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs every statement of `sql` in order; stops at the first failure and returns SQLite's
  // message. Statements that already ran stay applied (wrap the text in a transaction to
  // make it all-or-nothing).
  base::Result<ExecResult> execute(std::string_view sql, const base::Json& values = base::Json::array());

  // Like execute, returning the rows of every statement that yields rows, each an object keyed
  // by column name.
  base::Result<base::Json> select(std::string_view sql, const base::Json& values = base::Json::array());

  // The rows select() gives, as the JSON text base::json_text writes for them, written straight
  // from the statements (no JSON values are built: the form for replies to pages).
  base::Result<std::string> select_text(std::string_view sql, const base::Json& values = base::Json::array());

  // True while an explicit transaction is open on this connection.
  bool in_transaction() const;

  sqlite3* raw() const;

 private:
  struct State;
  explicit Connection(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tavelin
