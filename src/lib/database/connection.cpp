#include <tavelin/database/connection.h>

#include <tavelin/utf8.h>

#include <sqlite3.h>

#include <charconv>
#include <string>
#include <system_error>
#include <vector>

namespace tavelin {

namespace {

// Page SQL must not reach any file but the one it was given. The one ATTACH let through is
// of a nameless temporary database, which is how a plain VACUUM rebuilds the file (VACUUM INTO
// names its target and stays refused).
int authorize(void*, int action, const char* arg1, const char*, const char*, const char*) {
  if (action == SQLITE_ATTACH) return arg1 != nullptr && arg1[0] == '\0' ? SQLITE_OK : SQLITE_DENY;
  if (action == SQLITE_DETACH) return SQLITE_DENY;
  return SQLITE_OK;
}

base::Error db_error(sqlite3* db) { return base::Error{sqlite3_errmsg(db)}; }

struct StatementGuard {
  sqlite3_stmt* stmt = nullptr;
  ~StatementGuard() { sqlite3_finalize(stmt); }
};

// Which entry of `values` a placeholder takes: `?` and `?NNN` by their index, `$N` by N.
base::Result<std::size_t> value_index(sqlite3_stmt* stmt, int param) {
  const char* name = sqlite3_bind_parameter_name(stmt, param);
  if (name == nullptr || name[0] == '?') return static_cast<std::size_t>(param - 1);
  std::string_view text(name);
  if (text.size() > 1 && text[0] == '$') {
    std::size_t n = 0;
    auto [end, ec] = std::from_chars(text.data() + 1, text.data() + text.size(), n);
    if (ec == std::errc() && end == text.data() + text.size() && n >= 1) return n - 1;
  }
  return base::err("unsupported placeholder ", text, " (use ?, ?N or $N)");
}

base::Result<void> bind_value(sqlite3* db, sqlite3_stmt* stmt, int param, const base::Json& v) {
  int rc = SQLITE_OK;
  switch (v.type()) {
    case base::Json::value_t::null:
    case base::Json::value_t::discarded:
      rc = sqlite3_bind_null(stmt, param);
      break;
    case base::Json::value_t::boolean:
      rc = sqlite3_bind_int(stmt, param, v.get<bool>() ? 1 : 0);
      break;
    case base::Json::value_t::number_integer:
      rc = sqlite3_bind_int64(stmt, param, v.get<std::int64_t>());
      break;
    case base::Json::value_t::number_unsigned: {
      auto u = v.get<std::uint64_t>();
      // Beyond the 64-bit signed range SQLite itself would store a real.
      if (u > static_cast<std::uint64_t>(INT64_MAX)) rc = sqlite3_bind_double(stmt, param, static_cast<double>(u));
      else rc = sqlite3_bind_int64(stmt, param, static_cast<std::int64_t>(u));
      break;
    }
    case base::Json::value_t::number_float:
      rc = sqlite3_bind_double(stmt, param, v.get<double>());
      break;
    case base::Json::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      rc = sqlite3_bind_text64(stmt, param, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
      break;
    }
    case base::Json::value_t::array:
    case base::Json::value_t::object:
    case base::Json::value_t::binary: {
      std::string text = v.dump();
      rc = sqlite3_bind_text64(stmt, param, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    }
  }
  if (rc != SQLITE_OK) return db_error(db);
  return {};
}

base::Result<void> bind_all(sqlite3* db, sqlite3_stmt* stmt, const base::Json& values) {
  const int count = sqlite3_bind_parameter_count(stmt);
  const std::size_t given = values.is_array() ? values.size() : 0;
  for (int p = 1; p <= count; ++p) {
    BASE_TRY(std::size_t index, value_index(stmt, p));
    if (index >= given) {
      return base::err("the query needs at least ", std::to_string(index + 1), " bound values, but ",
                       std::to_string(given), " were given");
    }
    BASE_TRY_VOID(bind_value(db, stmt, p, values[index]));
  }
  return {};
}

base::Json column_value(sqlite3_stmt* stmt, int col) {
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(stmt, col));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, col);
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
      std::string_view text(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)));
      // A JSON reply must be valid UTF-8; text written as CAST(x'..' AS TEXT) need not be.
      if (is_valid_utf8(text)) return std::string(text);
      return utf8_lossy(text);
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, col));
      const auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, col));
      base::Json bytes = base::Json::array();
      auto& arr = bytes.get_ref<base::Json::array_t&>();
      arr.reserve(n);
      for (std::size_t i = 0; i < n; ++i) arr.emplace_back(static_cast<std::uint64_t>(p[i]));
      return bytes;
    }
    default:
      return nullptr;
  }
}

// Prepares and steps each statement of `sql` in turn; `on_statement` is told about each
// prepared statement before its first step, `on_row` about each row.
template <class OnStatement, class OnRow>
base::Result<void> run_statements(sqlite3* db, std::string_view sql, const base::Json& values,
                                  OnStatement&& on_statement, OnRow&& on_row) {
  const char* tail = sql.data();
  const char* end = sql.data() + sql.size();
  while (tail < end) {
    StatementGuard guard;
    const char* next = nullptr;
    if (sqlite3_prepare_v3(db, tail, static_cast<int>(end - tail), 0, &guard.stmt, &next) != SQLITE_OK) {
      return db_error(db);
    }
    tail = next;
    if (guard.stmt == nullptr) continue;  // only whitespace or a comment was left
    BASE_TRY_VOID(bind_all(db, guard.stmt, values));
    on_statement(guard.stmt);
    for (;;) {
      int rc = sqlite3_step(guard.stmt);
      if (rc == SQLITE_ROW) {
        on_row(guard.stmt);
      } else if (rc == SQLITE_DONE) {
        break;
      } else {
        return db_error(db);
      }
    }
  }
  return {};
}

}  // namespace

struct Connection::State {
  sqlite3* db = nullptr;
  ~State() {
    if (db != nullptr) sqlite3_close_v2(db);
  }
};

Connection::Connection(std::unique_ptr<State> state) : state_(std::move(state)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

sqlite3* Connection::raw() const { return state_->db; }

bool Connection::in_transaction() const { return sqlite3_get_autocommit(state_->db) == 0; }

base::Result<Connection> Connection::open(const std::filesystem::path& path) {
  std::error_code ec;
  const bool fresh = !std::filesystem::exists(path, ec) || std::filesystem::file_size(path, ec) == 0;

  auto state = std::make_unique<State>();
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &state->db, flags, nullptr) != SQLITE_OK) {
    std::string why = state->db != nullptr ? sqlite3_errmsg(state->db) : "out of memory";
    return base::err("cannot open ", path.string(), ": ", why);
  }
  sqlite3* db = state->db;
  auto fail = [&](std::string_view what) { return base::err("cannot configure ", path.string(), " (", what, "): ", sqlite3_errmsg(db)); };

  int on = 0;
  if (sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &on) != SQLITE_OK || on != 1) return fail("defensive mode");
  if (sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &on) != SQLITE_OK || on != 0) {
    return fail("extension loading");
  }
  if (sqlite3_set_authorizer(db, authorize, nullptr) != SQLITE_OK) return fail("authorizer");
  if (sqlite3_busy_timeout(db, 5000) != SQLITE_OK) return fail("busy timeout");
  if (sqlite3_exec(db, "PRAGMA foreign_keys = ON; PRAGMA recursive_triggers = OFF;", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    return fail("pragmas");
  }
  if (fresh && sqlite3_exec(db, "PRAGMA journal_mode = WAL;", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return fail("journal mode");
  }
  return Connection(std::move(state));
}

base::Result<ExecResult> Connection::execute(std::string_view sql, const base::Json& values) {
  sqlite3* db = state_->db;
  ExecResult out;
  sqlite3_int64 total_before = 0;
  sqlite3_stmt* current = nullptr;
  auto account = [&] {
    // sqlite3_changes keeps the count of the last INSERT/UPDATE/DELETE, so count it only when
    // the statement changed something (trigger work excluded by sqlite3_changes itself).
    if (current != nullptr && sqlite3_total_changes64(db) != total_before) {
      out.rows_affected += static_cast<std::uint64_t>(sqlite3_changes64(db));
    }
  };
  auto r = run_statements(
      db, sql, values,
      [&](sqlite3_stmt* stmt) {
        account();
        current = stmt;
        total_before = sqlite3_total_changes64(db);
      },
      [](sqlite3_stmt*) {});
  if (!r) return r.error();
  account();
  out.last_insert_id = sqlite3_last_insert_rowid(db);
  return out;
}

base::Result<base::Json> Connection::select(std::string_view sql, const base::Json& values) {
  base::Json rows = base::Json::array();
  auto& out = rows.get_ref<base::Json::array_t&>();
  std::vector<std::string> names;
  auto r = run_statements(
      state_->db, sql, values,
      [&](sqlite3_stmt* stmt) {
        names.clear();
        const int n = sqlite3_column_count(stmt);
        for (int c = 0; c < n; ++c) names.emplace_back(sqlite3_column_name(stmt, c));
      },
      [&](sqlite3_stmt* stmt) {
        base::Json row = base::Json::object();
        auto& obj = row.get_ref<base::Json::object_t&>();
        for (int c = 0; c < static_cast<int>(names.size()); ++c) obj[names[c]] = column_value(stmt, c);
        out.push_back(std::move(row));
      });
  if (!r) return r.error();
  return rows;
}

}  // namespace tavelin
