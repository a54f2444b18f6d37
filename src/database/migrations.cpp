/*
 * Brings a database's schema up to date from a list of numbered SQL texts compiled into the
 * program. The runner first checks the list's order, then compares what the database has recorded
 * with that list, and runs SQL from the list only once both checks pass. A text and the row
 * recording it commit together, so a failure leaves neither, and the next run resumes at that
 * version. The checksum stored with a row is what later runs compare to detect an edited text.
 */
#include <tavelin/database/migrations.h>

#include <base/log.h>

#include <sodium.h>

#include <chrono>
#include <map>

namespace tavelin {

namespace detail {
struct EmbeddedMigration {
  std::int64_t version;
  const char* description;
  const unsigned char* sql;
  std::size_t size;
};
// Generated from the .sql files (embed_migrations.cmake).
extern const EmbeddedMigration kEmbeddedMigrations[];
extern const std::size_t kEmbeddedMigrationCount;
}  // namespace detail

namespace {

constexpr std::string_view kModule = "tavelin::database";

constexpr const char* kBookkeeping = R"sql(
CREATE TABLE IF NOT EXISTS _migrations (
    version INTEGER PRIMARY KEY,
    description TEXT NOT NULL,
    installed_on INTEGER NOT NULL,
    success INTEGER NOT NULL,
    checksum TEXT NOT NULL,
    execution_time INTEGER NOT NULL
);
)sql";

std::string label(const Migration& m) { return "migration " + std::to_string(m.version) + " (" + m.description + ")"; }

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

struct Recorded {
  std::string description;
  std::string checksum;
  bool success = false;
};

// Keyed by version, so callers walk the rows in ascending order whatever order SQLite returns them
// in. A version or checksum of the wrong type is an error, while a description of the wrong type
// just becomes empty, since it only serves messages.
base::Result<std::map<std::int64_t, Recorded>> read_recorded(Connection& db) {
  BASE_TRY(base::Json rows, db.select("SELECT version, description, checksum, success FROM _migrations"));
  std::map<std::int64_t, Recorded> out;
  for (const auto& row : rows) {
    if (!row["version"].is_number_integer() || !row["checksum"].is_string()) {
      return base::err("the migration bookkeeping holds an unreadable row: ", row.dump());
    }
    Recorded r;
    r.description = row["description"].is_string() ? row["description"].get<std::string>() : std::string();
    r.checksum = row["checksum"].get<std::string>();
    r.success = row["success"].is_number_integer() && row["success"].get<std::int64_t>() != 0;
    out.emplace(row["version"].get<std::int64_t>(), std::move(r));
  }
  return out;
}

// BEGIN IMMEDIATE takes the write lock before the migration's first statement. The SQL must not
// contain a BEGIN of its own, because SQLite refuses nested transactions.
base::Result<void> apply_one(Connection& db, const Migration& m, const std::string& checksum) {
  const auto started = std::chrono::steady_clock::now();
  BASE_TRY_VOID(db.execute("BEGIN IMMEDIATE"));
  auto body = db.execute(m.sql);
  // Starts as an error and is replaced only if the body succeeded; `commit` below works the same
  // way, so a skipped step can never count as done.
  base::Result<ExecResult> record = base::Error{};
  if (body) {
    auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
    record = db.execute(
        "INSERT INTO _migrations (version, description, installed_on, success, checksum, execution_time) "
        "VALUES (?, ?, ?, 1, ?, ?)",
        base::Json::array({m.version, m.description, now_ms(), checksum, elapsed.count()}));
  }
  base::Result<ExecResult> commit = base::Error{};
  if (body && record) commit = db.execute("COMMIT");
  if (!body || !record || !commit) {
    // Copied before the rollback, and taken from the earliest step that failed, as the later ones
    // never ran.
    const std::string why = !body ? body.message() : !record ? record.message() : commit.message();
    // SQLite ends the transaction by itself on some errors, such as a full disk, and a ROLLBACK
    // would then fail.
    if (db.in_transaction()) (void)db.execute("ROLLBACK");
    return base::err(label(m), " failed: ", why);
  }
  return {};
}

}  // namespace

std::vector<Migration> tavelin_migrations() {
  std::vector<Migration> out;
  out.reserve(detail::kEmbeddedMigrationCount);
  for (std::size_t i = 0; i < detail::kEmbeddedMigrationCount; ++i) {
    const auto& e = detail::kEmbeddedMigrations[i];
    out.push_back({e.version, e.description, std::string(reinterpret_cast<const char*>(e.sql), e.size)});
  }
  return out;
}

std::string migration_checksum(std::string_view sql) {
  // libsodium must be initialised before use; the static makes that happen once, even with
  // concurrent first calls.
  [[maybe_unused]] static const int sodium_ready = sodium_init();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(sql.data()), sql.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return std::string(hex);
}

base::Result<MigrationReport> migrate(Connection& db, std::span<const Migration> migrations) {
  // Equal versions are refused too: 1, 3, 3 fails at version 3.
  for (std::size_t i = 1; i < migrations.size(); ++i) {
    if (migrations[i].version <= migrations[i - 1].version) {
      return base::err("the migration list is not in ascending version order at version ",
                       std::to_string(migrations[i].version));
    }
  }
  BASE_TRY_VOID(db.execute(kBookkeeping));
  BASE_TRY(auto recorded, read_recorded(db));

  std::map<std::int64_t, const Migration*> by_version;
  for (const auto& m : migrations) by_version.emplace(m.version, &m);

  // A separate pass, so a row marked unsuccessful is reported ahead of any checksum mismatch, even
  // one at a lower version.
  for (const auto& [version, rec] : recorded) {
    if (!rec.success) {
      return base::err("migration ", std::to_string(version), " (", rec.description,
                       ") is recorded as partially applied; the database needs repair");
    }
  }
  for (const auto& [version, rec] : recorded) {
    auto it = by_version.find(version);
    if (it == by_version.end()) {
      return base::err("migration ", std::to_string(version), " (", rec.description,
                       ") was applied to the database but is missing from the migration list");
    }
    if (migration_checksum(it->second->sql) != rec.checksum) {
      return base::err(label(*it->second), " was changed after it was applied (checksum mismatch)");
    }
  }

  MigrationReport report;
  for (const auto& m : migrations) {
    // Tests membership, not the highest version: with 1 and 3 recorded and 1, 2, 3 listed, 2 still
    // runs now.
    if (recorded.count(m.version) != 0) continue;
    BASE_TRY_VOID(apply_one(db, m, migration_checksum(m.sql)));
    base::log::debug(kModule, "applied migration", {{"version", m.version}, {"description", m.description}});
    report.applied.push_back(m.version);
  }
  return report;
}

base::Result<bool> reset_sync_applying(Connection& db) {
  BASE_TRY(base::Json found, db.select("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '_sync_meta'"));
  if (found.empty()) return false;
  // The WHERE clause makes the affected-row count meaningful: a flag already at 0 matches nothing,
  // so the result is false.
  BASE_TRY(ExecResult r, db.execute("UPDATE _sync_meta SET applying = 0 WHERE applying <> 0"));
  return r.rows_affected > 0;
}

}  // namespace tavelin
