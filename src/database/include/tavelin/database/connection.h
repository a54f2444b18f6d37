#pragma once
// One SQLite connection with the settings every Tavelin connection needs: foreign keys on, a
// 5-second busy timeout, recursive triggers off, defensive mode (no direct schema or file-header
// writes), no extension loading, the two-argument fts3_tokenizer off, and no ATTACH/DETACH.
//
// Page SQL reaches these connections, so a connection opened for pages is also held to what the
// data layer needs: only the PRAGMAs of page_pragmas.inc, no fts3_tokenizer at all, and the migration
// bookkeeping table `_migrations` is read-only. Refusals read "not authorized: <why>". The
// program's own connection (the migration runner) may write `_migrations`, but never from
// inside a trigger, so no page-made trigger can edit it on the program's behalf.
//
// Values travel as JSON: null, booleans (stored as 0/1), integers, reals and texts; arrays and
// objects are stored as their JSON text; bytes (a binary JSON value: what a page passed as a
// Uint8Array or an ArrayBuffer) are bound as a BLOB. Reading gives integers, reals, texts
// (invalid UTF-8 replaced by U+FFFD), null, and BLOBs as arrays of byte values.
//
// Every connection has the vector functions of vector_functions.h.
//
// Placeholders: `?`, `?NNN` and `$N` all refer to values[N-1]; in a text with several
// statements each statement numbers its own placeholders the same way, from the same values.
#include <base/json.h>
#include <base/result.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;

namespace tavelin {

// Added to the error of a text that failed after opening a transaction, which was rolled back.
inline constexpr std::string_view kRolledBackNote = " (the transaction this query opened was rolled back)";

struct ExecResult {
  std::uint64_t rows_affected = 0;  // summed over the statements of the text
  std::int64_t last_insert_id = 0;  // the connection's last insert rowid afterwards
};

// Whose SQL a connection runs.
enum class SqlSource { page, program };

struct ConnectionOptions {
  SqlSource source = SqlSource::page;
  // When set and true, every statement of the connection (the running one included) fails with
  // "interrupted" within a few thousand virtual-machine steps. Must outlive the connection.
  const std::atomic<bool>* cancel = nullptr;
};

class Connection {
 public:
  // Opens (creating when missing) the file at `path` and applies the settings. A file that did
  // not exist or was empty is switched to write-ahead logging.
  static base::Result<Connection> open(const std::filesystem::path& path, ConnectionOptions options = {});

  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs every statement of `sql` in order; stops at the first failure and returns SQLite's
  // message. Statements that already ran stay applied (wrap the text in a transaction to
  // make it all-or-nothing). When the text opened a transaction and then failed, that
  // transaction is rolled back, and the error says so (kRolledBackNote): it would otherwise stay
  // open, holding the write lock, and take the next calls' writes into it.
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

  struct State;

 private:
  explicit Connection(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tavelin
