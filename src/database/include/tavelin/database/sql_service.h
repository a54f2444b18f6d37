#pragma once
// The page-facing SQL calls without the shell: `load`, `execute`, `select`, `close`.
//
// A connection belongs to one owner (the calling window's label) and one URL. Pages name only
// the URL, so the pair (window label, URL) is the handle: `load` opens a connection for that pair
// when there is none (a second `load` from the same page gets the same connection), and
// `execute`/`select` of that window use it. Two windows therefore never share a transaction.
//
// Each connection has a thread of its own, on which its calls run one at a time in the order they
// arrived: a statement that never ends holds up its own window's calls only, never another
// window's SQL nor the program's other blocking work (file reads, devices, captures).
//
// Closing a connection, by `close` or because its owner's page went away (drop_owner: the window
// was destroyed or loaded a new page), takes effect at once: the running statement is
// interrupted, the calls queued behind it fail with "database <url> was closed", and an open
// transaction is rolled back.
#include <base/json.h>
#include <base/result.h>
#include <tavelin/database/connection.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tavelin {

// Reply text that is already JSON, as a page receives it.
struct JsonText {
  std::string text;
};
// A call's answer: a value, or (select) the JSON text of the rows, written without building values.
using SqlReply = std::variant<base::Json, JsonText>;

class SqlService {
 public:
  using Done = std::function<void(base::Result<SqlReply>)>;

  // Connections open or still closing at one time; a `load` beyond it fails. Pages have one each,
  // so only a page that keeps loading and closing while its statements cannot be stopped gets here.
  static constexpr std::size_t kMaxConnections = 16;
  // When the service ends, how long the calls already queued may still take before the rest is
  // interrupted (a write sent just before the program quits still lands).
  static constexpr std::chrono::milliseconds kDrainTime{5000};

  // `url` ("sqlite:tavelin.db") is the only URL `load` accepts; it opens `path`.
  SqlService(std::string url, std::filesystem::path path, std::chrono::milliseconds drain_time = kDrainTime);
  ~SqlService();
  SqlService(const SqlService&) = delete;
  SqlService& operator=(const SqlService&) = delete;

  // The page's calls. Each `done` gets its result exactly once, on the connection's thread (or at
  // once on the caller's thread for a call that never reaches a connection).
  //   load    -> db
  //   execute -> [rowsAffected, lastInsertId]
  //   select  -> [{column: value, ...}, ...] as JsonText
  // `values` is the array of values bound to the query's placeholders.
  void load(const std::string& owner, const std::string& db, Done done);
  void execute(const std::string& owner, const std::string& db, std::string query, base::Json values, Done done);
  void select(const std::string& owner, const std::string& db, std::string query, base::Json values, Done done);
  // Closes the owner's connection to `db` (all of them without one); true when one was closed.
  bool close(const std::string& owner, const std::optional<std::string>& db);

  // Closes every connection of `owner` (its page is gone), as `close` does.
  void drop_owner(const std::string& owner);

  // Connections pages can use.
  std::size_t open_connections() const;
  // Connection threads still running: the open connections and the closed ones still ending.
  std::size_t running_threads() const;

 private:
  struct Handle;
  using Key = std::pair<std::string, std::string>;  // owner, url

  std::shared_ptr<Handle> find(const Key& key) const;
  // Queues `work` on the owner's connection to `db`.
  void submit(const std::string& owner, const std::string& db, std::function<base::Result<SqlReply>(Connection&)> work,
              Done done);
  // Takes the owner's connections (of `url`, or all) out of the table and stops them.
  bool close_matching(const std::string& owner, const std::string* url);
  // Joins the threads of closed connections that have ended. Requires mu_.
  void reap_locked();

  std::string url_;
  std::filesystem::path path_;
  std::chrono::milliseconds drain_time_;
  mutable std::mutex mu_;
  std::map<Key, std::shared_ptr<Handle>> handles_;
  std::vector<std::shared_ptr<Handle>> retiring_;  // closed, their threads still ending
};

}  // namespace tavelin
