#include <tavelin/database/connection.h>

#include <base/json_text.h>
#include <tavelin/utf8.h>

#include <sqlite3.h>
#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <new>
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

// ---- The rows of a select written as JSON text ----
// The same text that base::json_text writes for the values select() builds, written straight from
// the statement: a large select (thousands of stored embeddings) never exists as JSON values.

// Past a megabyte a reply is likely to run much larger, so its buffer then reserves far ahead:
// the capacity is only address space until written, and the text is never copied while it grows.
constexpr std::size_t kLargeReply = std::size_t{1} << 20;
constexpr std::size_t kReserveAhead = std::size_t{256} << 20;
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

// Writing 100 MB into fresh 4 KiB pages costs some 25,000 page faults, which take longer than
// the writing itself (most of all in a virtual machine); huge pages cut that to a few dozen.
void prefer_huge_pages(std::string& out) {
  const auto begin = (reinterpret_cast<std::uintptr_t>(out.data()) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(out.data()) + out.capacity()) & ~(kHugePage - 1);
  // Only advice: without transparent huge pages the kernel ignores it or says no.
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Room for `more` bytes after the text so far.
void make_room(std::string& out, std::size_t more) {
  if (out.capacity() - out.size() >= more) return;
  const std::size_t need = out.size() + more;
  std::size_t want = std::max(need, 2 * out.capacity());
  if (need < kLargeReply) {
    out.reserve(want);
    return;
  }
  want = std::max(want, kReserveAhead);
  try {
    out.reserve(want);
  } catch (const std::bad_alloc&) {
    out.reserve(need + need / 2);  // no address space to spare: plain growth
  }
  prefer_huge_pages(out);
}

void append_integer(std::string& out, std::int64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<std::size_t>(end - buf));
}

void append_column(std::string& out, sqlite3_stmt* stmt, int col) {
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
      make_room(out, 24);
      return append_integer(out, sqlite3_column_int64(stmt, col));
    case SQLITE_FLOAT:
      make_room(out, 32);
      return base::append_json_number(out, sqlite3_column_double(stmt, col));
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
      std::string_view text(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)));
      make_room(out, text.size() + 2);
      // As in column_value: invalid UTF-8 is replaced before the text is escaped.
      if (is_valid_utf8(text)) return base::append_json_string(out, text);
      return base::append_json_string(out, utf8_lossy(text));
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, col));
      const auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, col));
      make_room(out, 4 * n + 2);
      out.push_back('[');
      for (std::size_t i = 0; i < n; ++i) {
        if (i != 0) out.push_back(',');
        append_integer(out, p[i]);
      }
      out.push_back(']');
      return;
    }
    default:
      make_room(out, 4);
      out += "null";
      return;
  }
}

// The members of one statement's row objects. A name that several columns share is one member,
// in the place of its first column with the value of its last (as assigning the columns to a
// JSON object one after another leaves it).
struct RowLayout {
  struct Member {
    std::string name;
    std::string key;  // the name as JSON text, with the colon
    int column;
  };
  std::vector<Member> members;

  void reset(sqlite3_stmt* stmt) {
    members.clear();
    const int n = sqlite3_column_count(stmt);
    for (int c = 0; c < n; ++c) {
      const char* raw = sqlite3_column_name(stmt, c);
      std::string name = raw != nullptr ? raw : "";
      auto same = std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.name == name; });
      if (same != members.end()) {
        same->column = c;
        continue;
      }
      std::string key;
      base::append_json_string(key, name);
      key.push_back(':');
      members.push_back({std::move(name), std::move(key), c});
    }
  }
};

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

base::Result<std::string> Connection::select_text(std::string_view sql, const base::Json& values) {
  std::string out = "[";
  RowLayout layout;
  bool first_row = true;
  auto r = run_statements(
      state_->db, sql, values, [&](sqlite3_stmt* stmt) { layout.reset(stmt); },
      [&](sqlite3_stmt* stmt) {
        make_room(out, 2);
        if (!first_row) out.push_back(',');
        first_row = false;
        out.push_back('{');
        bool first_member = true;
        for (const auto& m : layout.members) {
          make_room(out, m.key.size() + 1);
          if (!first_member) out.push_back(',');
          first_member = false;
          out += m.key;
          append_column(out, stmt, m.column);
        }
        make_room(out, 1);
        out.push_back('}');
      });
  if (!r) return r.error();
  out.push_back(']');
  return out;
}

}  // namespace tavelin
