/*
 * Answers a page's `load`, `execute`, `select` and `close` calls, with at most one current
 * connection per owner and URL. `call` checks the arguments and looks up or changes the handle map
 * on the caller's thread, holding `mu_` only for the map; opening, querying and closing are posted
 * to the handle's strand. The posted lambdas share ownership of the handle, so one that has left
 * the map lives until its last queued work has run.
 */
#include <tavelin/database/sql_service.h>

#include <tavelin/wire.h>

#include <asio/post.hpp>

#include <optional>
#include <vector>

namespace tavelin {

// Exists before its connection does: an empty `conn` means that the open has not succeeded or that
// the handle was closed, and the two fields after it tell which.
struct SqlService::Handle {
  explicit Handle(const asio::any_io_executor& ex) : strand(asio::make_strand(ex)) {}
  asio::strand<asio::any_io_executor> strand;
  // Touched only on the strand.
  std::optional<Connection> conn;
  // Set when opening fails. The handle still stays in the map, so later queries repeat this cause
  // and `open_connections` counts it until it is closed, forgotten or replaced.
  std::string open_error;
  bool closed = false;
};

namespace {

std::string args_error(std::string_view key, std::string_view command, std::string_view cause) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(cause);
}

base::Result<SqlReply> reply_value(base::Json v) { return SqlReply(std::move(v)); }

// Null counts as missing. An `execute` without a query gives "invalid args `query` for command
// `execute`: command execute missing required key query"; for a value that cannot be read, the
// wire reader's message is the cause.
base::Result<std::string> required_string(const base::Json& args, const char* key, std::string_view command) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) {
    return base::Error{args_error(key, command, "command " + std::string(command) + " missing required key " + key)};
  }
  auto r = read_wire<std::string>(*it);
  if (!r) return base::Error{args_error(key, command, r.message())};
  return std::move(r).value();
}

// Missing or null becomes an empty array. The result is a copy, because the query runs later on
// the strand, when the caller's `args` may be gone.
base::Result<base::Json> values_arg(const base::Json& args, std::string_view command) {
  auto it = args.find("values");
  if (it == args.end() || it->is_null()) return base::Json::array();
  if (!it->is_array()) return base::Error{args_error("values", command, invalid_type(*it, "a sequence").message)};
  return *it;
}

}  // namespace

SqlService::SqlService(std::string url, std::filesystem::path path, asio::any_io_executor blocking)
    : url_(std::move(url)), path_(std::move(path)), blocking_(std::move(blocking)) {}

// Queues the closes and does not wait for them. The queued lambdas hold the handle and their own
// copies, not `this`, so they can run after the service is gone.
SqlService::~SqlService() {
  std::map<Key, std::shared_ptr<Handle>> handles;
  {
    std::lock_guard lock(mu_);
    handles.swap(handles_);
  }
  for (auto& [key, h] : handles) close_handle(h);
}

std::shared_ptr<SqlService::Handle> SqlService::find(const Key& key) const {
  std::lock_guard lock(mu_);
  auto it = handles_.find(key);
  return it == handles_.end() ? nullptr : it->second;
}

void SqlService::close_handle(std::shared_ptr<Handle> handle) {
  // Behind the calls already queued on the connection; closing rolls back an open transaction.
  asio::post(handle->strand, [handle] {
    // A call that found the handle before it left the map may be posted after this; the flag makes
    // it answer "was closed" rather than report an empty open error.
    handle->closed = true;
    handle->conn.reset();
  });
}

std::size_t SqlService::open_connections() const {
  std::lock_guard lock(mu_);
  return handles_.size();
}

void SqlService::forget_owner(const std::string& owner) {
  std::vector<std::shared_ptr<Handle>> dropped;
  {
    std::lock_guard lock(mu_);
    for (auto it = handles_.begin(); it != handles_.end();) {
      if (it->first.first == owner) {
        dropped.push_back(std::move(it->second));
        it = handles_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& h : dropped) close_handle(std::move(h));
}

void SqlService::call(const std::string& owner, std::string_view command, const base::Json& args, Done done) {
  static const base::Json kNoArgs = base::Json::object();
  const base::Json& a = args.is_object() ? args : kNoArgs;

  if (command == "load") {
    auto db = required_string(a, "db", command);
    if (!db) return done(db.error());
    if (*db != url_) {
      return done(base::err("Failed to load database ", *db, ": only ", url_, " can be loaded"));
    }
    // The handle enters the map before its connection is open. A query sent once this call has
    // returned therefore finds it and queues behind the open on the same strand.
    auto handle = std::make_shared<Handle>(blocking_);
    std::shared_ptr<Handle> previous;
    {
      std::lock_guard lock(mu_);
      auto& slot = handles_[Key{owner, *db}];
      previous = std::move(slot);
      slot = handle;
    }
    // The old handle has a strand of its own, so its rollback is not ordered against the new open.
    if (previous) close_handle(std::move(previous));
    asio::post(handle->strand, [handle, path = path_, url = *db, done = std::move(done)] {
      auto conn = Connection::open(path);
      if (!conn) {
        handle->open_error = conn.message();
        return done(base::err("Failed to load database ", url, ": ", conn.message()));
      }
      handle->conn.emplace(std::move(conn).value());
      done(reply_value(base::Json(url)));
    });
    return;
  }

  if (command == "execute" || command == "select") {
    auto db = required_string(a, "db", command);
    if (!db) return done(db.error());
    auto query = required_string(a, "query", command);
    if (!query) return done(query.error());
    auto values = values_arg(a, command);
    if (!values) return done(values.error());
    auto handle = find(Key{owner, *db});
    if (!handle) return done(base::err("database ", *db, " is not loaded"));
    const bool is_select = command == "select";
    asio::post(handle->strand, [handle, is_select, url = *db, query = std::move(query).value(),
                                values = std::move(values).value(), done = std::move(done)] {
      if (!handle->conn) {
        if (handle->closed) return done(base::err("database ", url, " was closed"));
        return done(base::err("database ", url, " is not loaded: ", handle->open_error));
      }
      if (is_select) {
        auto rows = handle->conn->select_text(query, values);
        if (!rows) return done(rows.error());
        return done(SqlReply(JsonText{std::move(rows).value()}));
      }
      auto r = handle->conn->execute(query, values);
      if (!r) return done(r.error());
      done(reply_value(base::Json::array({r->rows_affected, r->last_insert_id})));
    });
    return;
  }

  if (command == "close") {
    std::optional<std::string> db;
    if (auto it = a.find("db"); it != a.end() && !it->is_null()) {
      auto r = read_wire<std::string>(*it);
      if (!r) return done(base::Error{args_error("db", command, r.message())});
      db = std::move(r).value();
    }
    std::vector<std::shared_ptr<Handle>> closing;
    {
      std::lock_guard lock(mu_);
      for (auto it = handles_.begin(); it != handles_.end();) {
        // Without `db` every URL of the owner matches; with it at most one entry can.
        if (it->first.first == owner && (!db || it->first.second == *db)) {
          closing.push_back(std::move(it->second));
          it = handles_.erase(it);
        } else {
          ++it;
        }
      }
    }
    const bool any = !closing.empty();
    for (auto& h : closing) close_handle(std::move(h));
    return done(reply_value(base::Json(any)));
  }

  done(base::err("unknown sql command `", command, "`"));
}

}  // namespace tavelin
