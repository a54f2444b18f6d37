#pragma once
// The schema as numbered, forward-only migrations, and the runner that applies the pending
// ones. Each applied migration is recorded in `_migrations` with the checksum of its SQL, so an
// edited or removed migration, or one recorded as failed, stops start-up instead of running
// against a schema it was not written for.
#include <base/result.h>
#include <tavelin/database/connection.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavelin {

struct Migration {
  std::int64_t version = 0;
  std::string description;
  std::string sql;
};

// Tavelin's migrations, embedded from src/database/migrations/ at build time, in version order.
std::vector<Migration> tavelin_migrations();

// SHA-256 of the SQL text, lower-case hex.
std::string migration_checksum(std::string_view sql);

struct MigrationReport {
  std::vector<std::int64_t> applied;  // versions applied by this run, ascending
};

// Checks the bookkeeping against `migrations` (ascending, unique versions) and applies each
// migration not yet recorded, each in its own transaction together with its bookkeeping row.
// Errors name the version: "migration 7 (add_sync_metadata) failed: ...".
base::Result<MigrationReport> migrate(Connection& db, std::span<const Migration> migrations);

// `_sync_meta.applying` is stored in the file: a process that ended while it was 1 would
// leave change tracking off for good. Sets it back to 0; true when it had been left at 1.
// Does nothing (false) when the table does not exist.
base::Result<bool> reset_sync_applying(Connection& db);

}  // namespace tavelin
