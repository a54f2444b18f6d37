#include <tavelin/database/sql_plugin.h>

#include <base/log.h>
#include <base/private_files.h>
#include <shell/app.h>
#include <tavelin/database/sql_service.h>

namespace tavelin {
namespace {

// The values bound to a query's placeholders: a sequence of any JSON values.
struct BoundValues {
  base::Json list = base::Json::array();
};

}  // namespace
}  // namespace tavelin

template <>
struct shell::WireReader<tavelin::BoundValues> {
  static base::Result<tavelin::BoundValues> read(const Json& v) {
    if (!v.is_array()) return invalid_type(v, "a sequence");
    return tavelin::BoundValues{v};
  }
  static base::Result<tavelin::BoundValues> take(Json& v) {
    if (!v.is_array()) return invalid_type(v, "a sequence");
    return tavelin::BoundValues{std::move(v)};
  }
};

namespace tavelin {

namespace {

constexpr std::string_view kModule = "tavelin::database";
constexpr std::string_view kScheme = "sqlite:";
constexpr std::string_view kNotSetUp = "the sql plugin was not set up";

base::Result<std::filesystem::path> file_name_of(const std::string& url) {
  if (url.rfind(kScheme, 0) != 0 || url.size() == kScheme.size()) {
    return base::err("unsupported database URL ", url, " (expected sqlite:NAME)");
  }
  std::filesystem::path name(url.substr(kScheme.size()));
  if (name.is_absolute() || name.has_parent_path()) {
    return base::err("database URL ", url, " must name a file inside the database folder");
  }
  return name;
}

// The database holds every transcript: it and its journal files are the user's alone. SQLite
// gives the journal files the database's own mode, so a database made 0600 before SQLite first
// opens it keeps them 0600 too; files of an older install are tightened here. A file system
// that keeps no modes is no reason not to start.
void keep_to_owner(const std::filesystem::path& db) {
  auto warn = [](const base::Result<void>& r) {
    if (!r) base::log::warn(kModule, "the database may be readable by others", {{"error", r.message()}});
  };
  warn(base::make_private_file(db));
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    std::filesystem::path side = db;
    side += suffix;
    std::error_code ec;
    if (std::filesystem::exists(side, ec)) warn(base::make_private_file(side));
  }
}

// A reply that goes to the page as the service gives it (a select's rows as the JSON text they are).
SqlService::Done reply_with(shell::Responder reply) {
  auto shared = std::make_shared<shell::Responder>(std::move(reply));
  return [shared](base::Result<SqlReply> r) {
    if (!r) return shared->reject(r.message());
    if (auto* text = std::get_if<JsonText>(&r.value())) return shared->resolve_json_text(std::move(text->text));
    shared->resolve(std::get<base::Json>(std::move(r).value()));
  };
}

std::string owner_of(const shell::CommandContext& c) { return c.window ? c.window->label() : std::string(); }

class SqlPlugin final : public shell::Plugin {
 public:
  explicit SqlPlugin(SqlPluginOptions options) : options_(std::move(options)) {
    using shell::arg;
    using shell::opt;
    // The plugin lives as long as the application that dispatches to it; service_ is set up
    // before any window exists.
    commands_.add_deferred("load", arg<std::string>("db"),
                           [this](shell::CommandContext& c, shell::Responder reply, std::string db) {
                             if (!service_) return reply.reject(std::string(kNotSetUp));
                             service_->load(owner_of(c), db, reply_with(std::move(reply)));
                           });
    commands_.add_deferred("execute", arg<std::string>("db"), arg<std::string>("query"), opt<BoundValues>("values"),
                           [this](shell::CommandContext& c, shell::Responder reply, std::string db, std::string query,
                                  std::optional<BoundValues> values) {
                             if (!service_) return reply.reject(std::string(kNotSetUp));
                             service_->execute(owner_of(c), db, std::move(query),
                                               values ? std::move(values->list) : base::Json::array(),
                                               reply_with(std::move(reply)));
                           });
    commands_.add_deferred("select", arg<std::string>("db"), arg<std::string>("query"), opt<BoundValues>("values"),
                           [this](shell::CommandContext& c, shell::Responder reply, std::string db, std::string query,
                                  std::optional<BoundValues> values) {
                             if (!service_) return reply.reject(std::string(kNotSetUp));
                             service_->select(owner_of(c), db, std::move(query),
                                              values ? std::move(values->list) : base::Json::array(),
                                              reply_with(std::move(reply)));
                           });
    commands_.add_sync("close", opt<std::string>("db"),
                       [this](shell::CommandContext& c, std::optional<std::string> db) -> base::Result<base::Json> {
                         if (!service_) return base::err(kNotSetUp);
                         return base::Json(service_->close(owner_of(c), db));
                       });
  }

  std::string_view name() const override { return "sql"; }

  base::Result<void> setup(shell::App& app) override {
    BASE_TRY(auto file, file_name_of(options_.preload_url));
    std::filesystem::path folder = options_.db_folder ? options_.db_folder(app) : app.config_dir();
    if (auto r = base::make_private_folder(folder); !r)
      return base::err("Failed to create the database folder ", folder.string(), ": ", r.message());
    const auto path = folder / file;
    keep_to_owner(path);
    BASE_TRY(auto report, prepare_database(path, options_));
    base::log::info(kModule, "database ready",
                    {{"path", path.string()}, {"applied_migrations", report.applied.size()}});
    service_ = std::make_unique<SqlService>(options_.preload_url, path);
    return {};
  }

  // A page that is gone leaves no connection behind: its open transaction would hold the write
  // lock, and the other windows would then get "database is locked".
  void window_created(shell::App&, shell::Window& window) override { drop(window.label()); }
  void page_reset(shell::App&, std::string_view label) override { drop(label); }
  void window_destroyed(shell::App&, std::string_view label) override { drop(label); }

 private:
  void drop(std::string_view label) {
    if (service_) service_->drop_owner(std::string(label));
  }

  SqlPluginOptions options_;
  std::unique_ptr<SqlService> service_;
};

}  // namespace

base::Result<MigrationReport> prepare_database(const std::filesystem::path& path, const SqlPluginOptions& options) {
  auto run = [&]() -> base::Result<MigrationReport> {
    BASE_TRY(auto conn, Connection::open(path, {.source = SqlSource::program}));
    BASE_TRY(auto report, migrate(conn, options.migrations));
    if (options.after_migrations) {
      BASE_TRY_VOID(options.after_migrations(conn));
    } else {
      BASE_TRY(bool was_applying, reset_sync_applying(conn));
      if (was_applying) {
        base::log::warn(kModule, "change tracking was left switched off by an interrupted sync; switched it back on");
      }
    }
    return report;
  };
  return run().context("Failed to prepare database " + path.string());
}

std::unique_ptr<shell::Plugin> make_sql_plugin(SqlPluginOptions options) {
  return std::make_unique<SqlPlugin>(std::move(options));
}

}  // namespace tavelin
