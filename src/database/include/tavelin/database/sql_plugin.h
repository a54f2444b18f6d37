#pragma once
// The shell's "sql" plugin: applies the migrations while the application is built, then serves
// plugin:sql|load, execute, select and close to the pages (see tavelin/database/sql_service.h).
#include <base/result.h>
#include <shell/plugin.h>
#include <tavelin/database/connection.h>
#include <tavelin/database/migrations.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shell {
class App;
}

namespace tavelin {

struct SqlPluginOptions {
  // The one database the pages may load; "sqlite:NAME" opens NAME inside the database folder.
  std::string preload_url = "sqlite:tavelin.db";
  std::vector<Migration> migrations = tavelin_migrations();
  // The folder holding the database file; unset = App::config_dir().
  std::function<std::filesystem::path(shell::App&)> db_folder;
  // Runs after the migrations on the start-up connection; unset = reset_sync_applying.
  std::function<base::Result<void>(Connection&)> after_migrations;
};

std::unique_ptr<shell::Plugin> make_sql_plugin(SqlPluginOptions options = {});

// The start-up work of the plugin without the shell: opens `path` (creating it in WAL mode),
// applies the migrations and runs the after-migrations step. Errors read
// "Failed to prepare database <path>: <cause>".
base::Result<MigrationReport> prepare_database(const std::filesystem::path& path, const SqlPluginOptions& options);

}  // namespace tavelin
