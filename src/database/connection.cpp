#include <tavelin/database/connection.h>

#include <base/json_text.h>
#include <tavelin/database/utf8.h>
#include <tavelin/database/vector_functions.h>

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

// What a page may do with a PRAGMA (see page_pragmas.inc).
enum class PragmaUse { read, query, set };
struct PagePragma {
  std::string_view name;
  PragmaUse use;
};

constexpr PagePragma kPagePragmaList[] = {
#define PAGE_PRAGMA(name, use) {#name, PragmaUse::use},
#include "page_pragmas.inc"
#undef PAGE_PRAGMA
};

}  // namespace

struct Connection::State {
  sqlite3* db = nullptr;
  SqlSource source = SqlSource::page;
  // Why the authorizer refused the statement being prepared (empty: it refused nothing).
  std::string refusal;
  ~State() {
    if (db != nullptr) sqlite3_close_v2(db);
  }
};

namespace {

bool same_name(const char* a, std::string_view b) {
  if (a == nullptr) return false;
  return sqlite3_strnicmp(a, b.data(), static_cast<int>(b.size())) == 0 && a[b.size()] == '\0';
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return out;
}

const PagePragma* find_page_pragma(const char* name) {
  for (const auto& p : kPagePragmaList) {
    if (same_name(name, p.name)) return &p;
  }
  return nullptr;
}

constexpr std::string_view kBookkeeping = "_migrations";

// Refuses what must not happen on a connection; the first refusal's reason becomes the error.
int authorize(void* user, int action, const char* arg1, const char* arg2, const char* schema, const char* trigger) {
  auto& state = *static_cast<Connection::State*>(user);
  const bool page = state.source == SqlSource::page;
  auto deny = [&](std::string why) {
    if (state.refusal.empty()) state.refusal = std::move(why);
    return SQLITE_DENY;
  };
  // Pages never write the bookkeeping (a changed or missing row stops the next start); the
  // program does, but only with its own statements, never through a trigger a page created.
  // (A plain VACUUM copies every table into its temporary database, which is allowed.)
  auto bookkeeping = [&](const char* table) {
    const bool main = schema == nullptr || same_name(schema, "main");
    if (main && same_name(table, kBookkeeping) && (page || trigger != nullptr)) {
      return deny("the migration bookkeeping table _migrations is read-only");
    }
    return SQLITE_OK;
  };
  switch (action) {
    case SQLITE_ATTACH:
      // The one ATTACH let through is of a nameless temporary database, which is how a plain
      // VACUUM rebuilds the file (VACUUM INTO names its target and stays refused).
      if (arg1 != nullptr && arg1[0] == '\0') return SQLITE_OK;
      return deny("no other database file can be attached");
    case SQLITE_DETACH: return deny("databases cannot be detached");
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
    case SQLITE_DROP_TABLE: return bookkeeping(arg1);
    case SQLITE_ALTER_TABLE:
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_TEMP_TRIGGER: return bookkeeping(arg2);
    case SQLITE_FUNCTION:
      // Its one-argument form gives the address of a tokenizer, its two-argument form (also
      // switched off per connection) makes SQLite call an address it is given.
      if (page && same_name(arg2, "fts3_tokenizer")) return deny("fts3_tokenizer is not available");
      return SQLITE_OK;
    case SQLITE_PRAGMA: {
      if (!page) return SQLITE_OK;
      const std::string name = lower(arg1 != nullptr ? arg1 : "");
      const PagePragma* allowed = find_page_pragma(arg1);
      if (allowed == nullptr) return deny("PRAGMA " + name + " is not allowed");
      if (arg2 != nullptr && allowed->use == PragmaUse::read) return deny("PRAGMA " + name + " can only be read");
      return SQLITE_OK;
    }
    default: return SQLITE_OK;
  }
}

// Statements of a cancelled connection stop at the next check.
int progress(void* cancel) {
  return static_cast<const std::atomic<bool>*>(cancel)->load(std::memory_order_relaxed) ? 1 : 0;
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
    case base::Json::value_t::discarded: rc = sqlite3_bind_null(stmt, param); break;
    case base::Json::value_t::boolean: rc = sqlite3_bind_int(stmt, param, v.get<bool>() ? 1 : 0); break;
    case base::Json::value_t::number_integer: rc = sqlite3_bind_int64(stmt, param, v.get<std::int64_t>()); break;
    case base::Json::value_t::number_unsigned: {
      auto u = v.get<std::uint64_t>();
      // Beyond the 64-bit signed range SQLite itself would store a real.
      if (u > static_cast<std::uint64_t>(INT64_MAX)) rc = sqlite3_bind_double(stmt, param, static_cast<double>(u));
      else rc = sqlite3_bind_int64(stmt, param, static_cast<std::int64_t>(u));
      break;
    }
    case base::Json::value_t::number_float: rc = sqlite3_bind_double(stmt, param, v.get<double>()); break;
    case base::Json::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      rc = sqlite3_bind_text64(stmt, param, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
      break;
    }
    case base::Json::value_t::binary: {
      // A page's Uint8Array or ArrayBuffer. An empty one is an empty BLOB, not NULL (which a
      // null pointer would bind).
      const auto& bytes = v.get_binary();
      rc = bytes.empty() ? sqlite3_bind_zeroblob(stmt, param, 0)
                         : sqlite3_bind_blob64(stmt, param, bytes.data(), bytes.size(), SQLITE_STATIC);
      break;
    }
    case base::Json::value_t::array:
    case base::Json::value_t::object: {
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
    case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(stmt, col));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, col);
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
    default: return nullptr;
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
    case SQLITE_INTEGER: make_room(out, 24); return append_integer(out, sqlite3_column_int64(stmt, col));
    case SQLITE_FLOAT: make_room(out, 32); return base::append_json_number(out, sqlite3_column_double(stmt, col));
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

// The error of the statement that just failed on `state`'s connection.
base::Error statement_error(const Connection::State& state) {
  // A refusal always fails the statement, whichever code SQLite reports it with.
  if (!state.refusal.empty()) {
    return base::Error{"not authorized: " + state.refusal};
  }
  return db_error(state.db);
}

// Prepares and steps each statement of `sql` in turn; `on_statement` is told about each
// prepared statement before its first step, `on_row` about each row.
template <class OnStatement, class OnRow>
base::Result<void> run_statements(Connection::State& state, std::string_view sql, const base::Json& values,
                                  OnStatement&& on_statement, OnRow&& on_row) {
  sqlite3* db = state.db;
  const bool had_transaction = sqlite3_get_autocommit(db) == 0;
  // A text that opened a transaction (BEGIN, SAVEPOINT) and then failed must not leave it open:
  // the page would take it for finished, its later writes would go into it unseen by the other
  // windows, and they would be lost when the connection closes.
  auto failed = [&](base::Error error) -> base::Result<void> {
    if (!had_transaction && sqlite3_get_autocommit(db) == 0 &&
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK) {
      error.message += kRolledBackNote;
    }
    return error;
  };
  const char* tail = sql.data();
  const char* end = sql.data() + sql.size();
  while (tail < end) {
    StatementGuard guard;
    const char* next = nullptr;
    state.refusal.clear();
    if (sqlite3_prepare_v3(db, tail, static_cast<int>(end - tail), 0, &guard.stmt, &next) != SQLITE_OK) {
      return failed(statement_error(state));
    }
    tail = next;
    if (guard.stmt == nullptr) continue;  // only whitespace or a comment was left
    if (auto bound = bind_all(db, guard.stmt, values); !bound) return failed(bound.error());
    on_statement(guard.stmt);
    for (;;) {
      int rc = sqlite3_step(guard.stmt);
      if (rc == SQLITE_ROW) {
        on_row(guard.stmt);
      } else if (rc == SQLITE_DONE) {
        break;
      } else {
        auto error = statement_error(state);
        // The statement must end before a rollback can run.
        sqlite3_finalize(guard.stmt);
        guard.stmt = nullptr;
        return failed(std::move(error));
      }
    }
  }
  return {};
}

}  // namespace

Connection::Connection(std::unique_ptr<State> state) : state_(std::move(state)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

sqlite3* Connection::raw() const { return state_->db; }

bool Connection::in_transaction() const { return sqlite3_get_autocommit(state_->db) == 0; }

base::Result<Connection> Connection::open(const std::filesystem::path& path, ConnectionOptions options) {
  std::error_code ec;
  const bool fresh = !std::filesystem::exists(path, ec) || std::filesystem::file_size(path, ec) == 0;

  auto state = std::make_unique<State>();
  state->source = options.source;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &state->db, flags, nullptr) != SQLITE_OK) {
    std::string why = state->db != nullptr ? sqlite3_errmsg(state->db) : "out of memory";
    return base::err("cannot open ", path.string(), ": ", why);
  }
  sqlite3* db = state->db;
  auto fail = [&](std::string_view what) {
    return base::err("cannot configure ", path.string(), " (", what, "): ", sqlite3_errmsg(db));
  };

  int on = 0;
  if (sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &on) != SQLITE_OK || on != 1) return fail("defensive mode");
  if (sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &on) != SQLITE_OK || on != 0) {
    return fail("extension loading");
  }
  if (sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, &on) != SQLITE_OK || on != 0) {
    return fail("fts3_tokenizer");
  }
  if (sqlite3_busy_timeout(db, 5000) != SQLITE_OK) return fail("busy timeout");
  if (sqlite3_exec(db, "PRAGMA foreign_keys = ON; PRAGMA recursive_triggers = OFF;", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    return fail("pragmas");
  }
  if (fresh && sqlite3_exec(db, "PRAGMA journal_mode = WAL;", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return fail("journal mode");
  }
  if (auto functions = register_vector_functions(db); !functions) return fail("vector functions");
  // A search reads every stored vector (some 30 MB for 5,000 chunks). Read through a memory map,
  // that costs a tenth of reading them page by page through the page cache, and the map holds
  // the file's own pages, which the system can take back at any time: nothing is copied into
  // the connection's cache. The map is address space only; a larger file is read as usual past it.
  if (options.source == SqlSource::page &&
      sqlite3_exec(db, "PRAGMA mmap_size = 1073741824;", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return fail("memory map");
  }
  // Installed last: the settings above are the program's own and need no permission.
  sqlite3_set_authorizer(db, authorize, state.get());
  if (options.cancel != nullptr) {
    sqlite3_progress_handler(db, 1000, progress, const_cast<std::atomic<bool>*>(options.cancel));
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
      *state_, sql, values,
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
      *state_, sql, values,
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
      *state_, sql, values, [&](sqlite3_stmt* stmt) { layout.reset(stmt); },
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
