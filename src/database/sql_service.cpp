/*
 * Gives a page, named by its owner string, a connection to the database whose calls run one at a
 * time on a thread of its own. load starts the thread; execute and select pack their work into a
 * job, which the thread takes in order of arrival and answers through the job's callback. Closing
 * moves the connection from handles_ to retiring_, where it stays until its thread has ended and
 * can be joined. mu_ guards both containers and each Handle's mu guards its queue and flags; where
 * both are held, mu_ is taken first.
 */
#include <tavelin/database/sql_service.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <optional>
#include <system_error>
#include <thread>

namespace tavelin {

namespace {

base::Result<SqlReply> reply_value(base::Json v) { return SqlReply(std::move(v)); }

}  // namespace

// One connection and the thread that runs its calls.
struct SqlService::Handle {
  using Work = std::function<base::Result<SqlReply>(Connection&)>;
  struct Job {
    Work work;
    Done done;
  };

  explicit Handle(std::string u) : url(std::move(u)) {}

  // Const, so error messages can read it from either side without taking mu.
  const std::string url;
  // Set once to stop the connection's statements (read by SQLite's progress callback).
  std::atomic<bool> cancel{false};

  std::mutex mu;
  // Serves two kinds of waiter: the connection's thread, waiting for a job or for closing, and
  // wait_ended_until, waiting for ended.
  std::condition_variable changed;
  // Guarded by mu:
  std::deque<Job> queue;
  bool closing = false;    // takes no more calls; the thread ends once the queue is empty
  bool opened = false;     // the connection is open
  bool ended = false;      // the thread has closed the connection and returns
  std::string open_error;  // why the connection could not be opened (the thread then ends)

  std::thread thread;

  base::Error closed_error() const { return base::err("database ", url, " was closed"); }

  // Queues a call; false (and `done` untouched) when the connection takes no more.
  bool submit(Work work, Done& done) {
    {
      std::lock_guard lock(mu);
      // Checked before anything is moved, so a refused caller still owns its callback and can
      // report the error through it.
      if (closing || ended) return false;
      queue.push_back({std::move(work), std::move(done)});
    }
    changed.notify_one();
    return true;
  }

  // The reply for a call that found the connection gone.
  base::Error gone_error() {
    // open_error is looked at first because a failed opening sets ended as well, and its message
    // says more than that the database was closed.
    std::lock_guard lock(mu);
    if (!open_error.empty()) return base::err("database ", url, " is not loaded: ", open_error);
    return closed_error();
  }

  // Stops at once: interrupts the running statement and fails what is queued behind it.
  void stop_now() {
    std::deque<Job> dropped;
    {
      // Setting closing and emptying the queue under one lock leaves no gap in which submit could
      // add a job that nobody answers. The job already running is not in the queue; the thread
      // answers that one itself.
      std::lock_guard lock(mu);
      closing = true;
      dropped.swap(queue);
    }
    cancel.store(true, std::memory_order_relaxed);
    changed.notify_all();
    // The callbacks run after mu is released, so they may take as long as they like without
    // blocking the connection's thread.
    for (auto& job : dropped) job.done(closed_error());
  }

  // Stops once the calls already queued have run.
  void stop_after_queue() {
    {
      std::lock_guard lock(mu);
      // The queue is left alone: run leaves its loop when closing is set and the queue is empty,
      // so three waiting jobs are still run and answered first.
      closing = true;
    }
    changed.notify_all();
  }

  bool wait_ended_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mu);
    // Returns false when the deadline passes first. With a deadline already past it reports the
    // present state without waiting.
    return changed.wait_until(lock, deadline, [this] { return ended; });
  }

  bool has_ended() {
    std::lock_guard lock(mu);
    return ended;
  }

  void run(const std::filesystem::path& path, Done loaded) {
    {
      // The connection keeps a pointer to cancel, which stays valid because the thread's closure
      // holds a shared_ptr to this Handle.
      auto opened = Connection::open(path, {.source = SqlSource::page, .cancel = &cancel});
      if (!opened) {
        std::deque<Job> dropped;
        {
          // The error, ended and the emptied queue change together: a call queued before this
          // point is failed below, and a later one is refused by submit and gets its message from
          // gone_error.
          std::lock_guard lock(mu);
          open_error = opened.message();
          ended = true;
          dropped.swap(queue);
        }
        changed.notify_all();
        loaded(base::err("Failed to load database ", url, ": ", opened.message()));
        for (auto& job : dropped) job.done(base::err("database ", url, " is not loaded: ", opened.message()));
        return;
      }
      Connection conn = std::move(opened).value();
      {
        // Set before the answer goes out, so a load that follows the answer finds the connection
        // open.
        std::lock_guard lock(mu);
        this->opened = true;
      }
      loaded(reply_value(base::Json(url)));
      for (;;) {
        Job job;
        {
          std::unique_lock lock(mu);
          changed.wait(lock, [this] { return closing || !queue.empty(); });
          // An empty queue here means that closing woke the thread; while jobs remain they are run
          // even though closing is set.
          if (queue.empty()) break;
          job = std::move(queue.front());
          queue.pop_front();
        }
        // Runs without mu, so other threads can queue calls or request a stop during a long
        // statement.
        job.done(job.work(conn));
      }
      // Closing the connection rolls back a transaction the page left open.
    }
    {
      // Comes after the block that owns conn, so whoever sees ended after a successful opening
      // knows the connection is closed.
      std::lock_guard lock(mu);
      ended = true;
    }
    changed.notify_all();
  }
};

SqlService::SqlService(std::string url, std::filesystem::path path, std::chrono::milliseconds drain_time)
    : url_(std::move(url)), path_(std::move(path)), drain_time_(drain_time) {}

SqlService::~SqlService() {
  std::vector<std::shared_ptr<Handle>> all;
  {
    std::lock_guard lock(mu_);
    // The handles are taken out under the lock and waited for without it.
    for (auto& [key, h] : handles_) all.push_back(std::move(h));
    handles_.clear();
    for (auto& h : retiring_) all.push_back(std::move(h));
    retiring_.clear();
  }
  // All are told to stop before any is waited for, so they drain side by side. The deadline is
  // shared too: with a drain time of 500 ms, three busy connections get 500 ms together, not 1500.
  for (auto& h : all) h->stop_after_queue();
  const auto deadline = std::chrono::steady_clock::now() + drain_time_;
  for (auto& h : all) {
    if (!h->wait_ended_until(deadline)) h->stop_now();
  }
  for (auto& h : all) {
    // A std::thread that is destroyed while joinable ends the program, so each one is joined
    // before its Handle is released.
    if (h->thread.joinable()) h->thread.join();
  }
}

// Returns a shared_ptr, so the Handle outlives a close that happens right after mu_ is released;
// its submit then refuses the call.
std::shared_ptr<SqlService::Handle> SqlService::find(const Key& key) const {
  std::lock_guard lock(mu_);
  auto it = handles_.find(key);
  return it == handles_.end() ? nullptr : it->second;
}

// The caller holds mu_. Joins just the threads that have set ended, so it does not wait for a
// running statement.
void SqlService::reap_locked() {
  for (auto it = retiring_.begin(); it != retiring_.end();) {
    if ((*it)->has_ended()) {
      if ((*it)->thread.joinable()) (*it)->thread.join();
      it = retiring_.erase(it);
    } else {
      ++it;
    }
  }
}

std::size_t SqlService::open_connections() const {
  std::lock_guard lock(mu_);
  return handles_.size();
}

std::size_t SqlService::running_threads() const {
  std::lock_guard lock(mu_);
  std::size_t n = 0;
  for (const auto& [key, h] : handles_) n += h->has_ended() ? 0 : 1;
  for (const auto& h : retiring_) n += h->has_ended() ? 0 : 1;
  return n;
}

// A null url matches all of the owner's connections. Returns whether there was one to close.
bool SqlService::close_matching(const std::string& owner, const std::string* url) {
  std::vector<std::shared_ptr<Handle>> closing;
  {
    std::lock_guard lock(mu_);
    for (auto it = handles_.begin(); it != handles_.end();) {
      if (it->first.first == owner && (url == nullptr || it->first.second == *url)) {
        closing.push_back(it->second);
        // Kept here because the thread must still be joined; reap_locked does that once it has
        // ended.
        retiring_.push_back(std::move(it->second));
        it = handles_.erase(it);
      } else {
        ++it;
      }
    }
    reap_locked();
  }
  // Outside mu_, because stop_now calls the callbacks of the dropped jobs.
  for (auto& h : closing) h->stop_now();
  return !closing.empty();
}

void SqlService::drop_owner(const std::string& owner) { close_matching(owner, nullptr); }

void SqlService::load(const std::string& owner, const std::string& db, Done done) {
  if (db != url_) return done(base::err("Failed to load database ", db, ": only ", url_, " can be loaded"));
  std::lock_guard lock(mu_);
  reap_locked();
  const Key key{owner, db};
  if (auto it = handles_.find(key); it != handles_.end()) {
    // A Handle found in handles_ has not been told to close, since closing takes it out of the map
    // under mu_ first. That is why the code below can add to its queue without checking closing.
    auto& existing = *it->second;
    std::unique_lock hold(existing.mu);
    if (existing.opened) {
      // The page has its connection already (it may be busy: the answer does not wait for it).
      hold.unlock();
      return done(reply_value(base::Json(db)));
    }
    if (existing.open_error.empty()) {
      // Still opening: the answer comes with the outcome.
      existing.queue.push_back({[url = db](Connection&) { return reply_value(base::Json(url)); }, std::move(done)});
      hold.unlock();
      existing.changed.notify_one();
      return;
    }
    // It could not be opened (its thread has ended): try again with a new one.
    hold.unlock();
    retiring_.push_back(std::move(it->second));
    handles_.erase(it);
  }
  // Retiring connections count too, as their threads may still be running; a failed one moved
  // there just above is included.
  if (handles_.size() + retiring_.size() >= kMaxConnections) {
    return done(base::err("Failed to load database ", db,
                          ": too many connections are open or still closing; try again in a moment"));
  }
  auto handle = std::make_shared<Handle>(db);
  // Shared with the closure so that the callback can still be reached here if the thread cannot be
  // started.
  auto loaded = std::make_shared<Done>(std::move(done));
  try {
    handle->thread = std::thread([handle, path = path_, loaded] { handle->run(path, std::move(*loaded)); });
  } catch (const std::system_error& e) {
    return (*loaded)(base::err("Failed to load database ", db, ": cannot start its thread: ", e.what()));
  }
  // mu_ is held until the entry is in place, so a call made as soon as the new thread has answered
  // waits in find and then sees it.
  handles_.emplace(key, std::move(handle));
}

void SqlService::execute(const std::string& owner, const std::string& db, std::string query, base::Json values,
                         Done done) {
  submit(
      owner, db,
      [query = std::move(query), values = std::move(values)](Connection& c) -> base::Result<SqlReply> {
        auto r = c.execute(query, values);
        if (!r) return r.error();
        // The reply is a pair: one inserted row with id 7 gives [1, 7].
        return reply_value(base::Json::array({r->rows_affected, r->last_insert_id}));
      },
      std::move(done));
}

void SqlService::select(const std::string& owner, const std::string& db, std::string query, base::Json values,
                        Done done) {
  submit(
      owner, db,
      [query = std::move(query), values = std::move(values)](Connection& c) -> base::Result<SqlReply> {
        auto rows = c.select_text(query, values);
        if (!rows) return rows.error();
        // The rows arrive as finished JSON text and are passed on as such, without being parsed
        // into a Json value.
        return SqlReply(JsonText{std::move(rows).value()});
      },
      std::move(done));
}

void SqlService::submit(const std::string& owner, const std::string& db,
                        std::function<base::Result<SqlReply>(Connection&)> work, Done done) {
  auto handle = find(Key{owner, db});
  if (!handle) return done(base::err("database ", db, " is not loaded"));
  // A refusal leaves done untouched, so it can still carry the reason to the caller.
  if (!handle->submit(std::move(work), done)) done(handle->gone_error());
}

bool SqlService::close(const std::string& owner, const std::optional<std::string>& db) {
  return close_matching(owner, db ? &*db : nullptr);
}

}  // namespace tavelin
