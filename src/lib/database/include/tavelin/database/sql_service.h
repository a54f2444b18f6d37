#pragma once
// The page-facing SQL calls without the shell: `load`, `execute`, `select`, `close`.
//
// A connection belongs to one owner (the calling window's label) and one URL. Pages name only
// the URL, so the pair (window label, URL) is the handle: every `load` opens a fresh connection
// for that pair (closing one the window had before, e.g. from a page reload, which rolls back
// its open transaction), and `execute`/`select` of that window use it. Two windows therefore
// never share a transaction. Each connection has its own strand on the blocking executor: its
// calls run one at a time in the order they arrived, off the caller's thread.
#include <base/json.h>
#include <base/result.h>
#include <tavelin/database/connection.h>

#include <asio/any_io_executor.hpp>
#include <asio/strand.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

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

  // `url` ("sqlite:tavelin.db") is the only URL `load` accepts; it opens `path`.
  SqlService(std::string url, std::filesystem::path path, asio::any_io_executor blocking);
  ~SqlService();
  SqlService(const SqlService&) = delete;
  SqlService& operator=(const SqlService&) = delete;

  // Runs one call; `done` gets its result exactly once, on a thread of the blocking executor
  // (or at once on the caller's thread for a call that fails before reaching a connection).
  //   load    {db}                 -> db
  //   execute {db, query, values?} -> [rowsAffected, lastInsertId]
  //   select  {db, query, values?} -> [{column: value, ...}, ...] as JsonText
  //   close   {db?}                -> true when a connection was closed
  void call(const std::string& owner, std::string_view command, const base::Json& args, Done done);

  // Drops every connection of `owner` (its page is gone); queued calls still finish.
  void forget_owner(const std::string& owner);

  std::size_t open_connections() const;

 private:
  struct Handle;
  using Key = std::pair<std::string, std::string>;  // owner, url

  std::shared_ptr<Handle> find(const Key& key) const;
  void close_handle(std::shared_ptr<Handle> handle);

  std::string url_;
  std::filesystem::path path_;
  asio::any_io_executor blocking_;
  mutable std::mutex mu_;
  std::map<Key, std::shared_ptr<Handle>> handles_;
};

}  // namespace tavelin
