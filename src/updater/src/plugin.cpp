/*
 * Runs the check, the install and the restart behind the plugin's three commands. A check stores
 * the release it finds under the calling window's label; download_and_install takes a copy of that
 * release, marks the program busy and starts a task that streams the file to a staged copy and a
 * Verifier together, committing only after the verdict. The commands and tasks share one Shared
 * object, whose mutex guards the offers and the download's state. A page that reloads or closes
 * loses its offer and cancels the download it started. Installing does not restart the program;
 * that is a separate command.
 */
#include <updater/plugin.h>

#include <base/atomic_file.h>
#include <base/json.h>
#include <base/log.h>
#include <net/exchange.h>
#include <shell/app.h>
#include <updater/install.h>
#include <updater/manifest.h>
#include <updater/signature.h>

#include <charconv>
#include <map>
#include <mutex>
#include <optional>

namespace updater {

namespace {

using base::Json;
constexpr std::string_view kModule = "tavelin::updater";

// Held by shared_ptr in the plugin, the command handlers and the tasks, so a task still running
// when the plugin is destroyed keeps valid state. The fields above mu are filled in by the
// plugin's constructor and only read afterwards, without the lock; those below it need the lock.
struct Shared {
  std::shared_ptr<net::Transport> transport;
  UpdaterOptions options;
  std::optional<Version> running;

  std::mutex mu;
  // The transparent std::less<> lets forget() look up a string_view without building a string.
  std::map<std::string, Release, std::less<>> offered;  // window -> the update its last check found
  bool busy = false;                                    // a download or install is under way
  std::string busy_window;
  // Null until install_release() has started the request, and null again once BusyGuard has run.
  std::shared_ptr<net::Exchange> exchange;  // that download's request
};

// Marks the download as over however the task ends (its frame may also be destroyed when the
// application goes away).
struct BusyGuard {
  std::shared_ptr<Shared> s;
  ~BusyGuard() {
    std::lock_guard lock(s->mu);
    s->busy = false;
    s->busy_window.clear();
    s->exchange.reset();
  }
};

// Uses the reason sent with the response, else the standard phrase for the status, else the number
// alone.
std::string answered(const net::ResponseHead& head) {
  std::string reason = head.reason.empty() ? std::string(net::reason_phrase(head.status)) : head.reason;
  return "the update server answered " + std::to_string(head.status) + (reason.empty() ? "" : " " + reason);
}

bool success(int status) { return status >= 200 && status < 300; }

Json update_json(const Release& r, const std::string& current) {
  Json out = Json::object();
  out["version"] = r.version;
  out["currentVersion"] = current;
  out["body"] = r.notes ? Json(*r.notes) : Json(nullptr);
  out["date"] = r.pub_date ? Json(*r.pub_date) : Json(nullptr);
  return out;
}

// Accepts the header only if the whole text is a number that fits: "12x" and an overflowing value
// both give nullopt. The result just informs the page; the download's end is not judged by it.
std::optional<unsigned long long> content_length(const net::ResponseHead& head) {
  auto text = head.header("Content-Length");
  if (!text) return std::nullopt;
  unsigned long long n = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), n);
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return n;
}

Json progress(std::string_view event, Json data) {
  Json out = Json::object();
  out["event"] = event;
  // Null data is left out, so "Finished" carries no "data" member, whereas an unknown length stays
  // visible as a null inside the "Started" data.
  if (!data.is_null()) out["data"] = std::move(data);
  return out;
}

// The parameters are taken by value because the coroutine outlives the command call that spawned
// it. A failed check returns before touching the offers, so an update found earlier can still be
// installed.
shell::Task<void> check_task(std::shared_ptr<Shared> s, std::string label, shell::Responder reply) {
  net::Request req;
  req.url = s->options.endpoint;
  req.headers = {{"Accept", "application/json"}};
  auto transport = s->transport;
  auto res = co_await net::fetch(std::move(transport), std::move(req));
  if (!res) co_return reply.reject("Failed to check for updates: " + res.failure().description());
  if (!success(res->head.status)) co_return reply.reject("Failed to check for updates: " + answered(res->head));
  auto found = find_update(res->body, *s->running);
  if (!found) co_return reply.reject("Failed to check for updates: " + found.message());
  // Taken after the last co_await, so the mutex is not held while the task is suspended. It covers
  // both the reply and the insert: a download command sent on receiving the reply waits here until
  // the offer is stored.
  std::lock_guard lock(s->mu);
  if (!*found) {
    s->offered.erase(label);
    co_return reply.resolve(nullptr);
  }
  const Release& r = **found;
  base::log::info(kModule, "update available", {{"version", r.version}, {"running", s->options.current_version}});
  reply.resolve(update_json(r, s->options.current_version));
  // The move comes last because r refers to the same object, which the log line and the reply
  // still read.
  s->offered.insert_or_assign(label, std::move(**found));
}

// Download, verify, install. Every failure path drops the staged file (StagedWrite's
// destructor) before the reply goes out.
shell::Task<base::Result<void>> install_release(shell::App& app, std::shared_ptr<Shared> s, Release release,
                                                std::string label) {
  // Whatever can be refused without the file is refused first: the key, the signature's envelope,
  // the signed version and the target. A signature made for 1.2.0 but offered as 1.3.0 thus fails
  // before a request is sent or a file is staged.
  auto key = parse_public_key(s->options.public_key);
  if (!key) co_return base::err("Failed to verify update: this program has no usable update key: ", key.message());
  auto sig = parse_signature(release.signature);
  if (!sig) co_return base::err("Failed to verify update: ", sig.message());
  if (auto envelope = check_envelope(*key, *sig); !envelope)
    co_return base::err("Failed to verify update: ", envelope.message());
  if (auto named = check_signed_version(*sig, release.version, *s->running); !named)
    co_return base::err("Failed to verify update: ", named.message());
  auto target = replaceable_target(s->options.program);
  if (!target) co_return base::err("Failed to install update: ", target.message());

  auto open = [&target] { return base::StagedWrite::begin(*target); };
  // Disk work runs off the coroutine's executor and gives two layers of result: the outer one says
  // whether the job ran, the inner one whether the file could be opened. The lambda's reference
  // stays valid because the frame waits for the job.
  auto opened = co_await app.runtime().run_blocking(std::move(open));
  if (!opened) co_return base::err("Failed to install update: ", opened.message());
  if (!*opened)
    co_return base::err("Failed to install update: cannot write beside ", target->string(), ": ", opened->message());
  base::StagedWrite staged = std::move(**opened);

  net::Request req;
  req.url = release.url;
  auto x = net::Exchange::start(s->transport, std::move(req), app.runtime().executor());
  {
    std::lock_guard lock(s->mu);
    // Publishing the request lets cancel_download() reach it from a window event or the plugin's
    // destructor.
    s->exchange = x;
  }
  auto head = co_await x->head();
  if (!head) co_return base::err("Failed to download update: ", head.failure().description());
  if (!success(head->status)) co_return base::err("Failed to download update: ", answered(*head));
  const auto length = content_length(*head);
  app.emit_to(label, kProgressEvent,
              progress("Started", Json{{"contentLength", length ? Json(*length) : Json(nullptr)}}));

  // Fed the same bytes in the same order as the staged file, so the file need not be read again
  // for the verdict.
  Verifier verifier(*key, *sig);
  for (;;) {
    auto piece = co_await x->next();
    if (!piece) co_return base::err("Failed to download update: ", piece.failure().description());
    if (!piece->bytes.empty()) {
      const std::string& bytes = piece->bytes;
      auto write = [&staged, &bytes] { return staged.write(bytes); };
      // Waiting for each write before asking for the next piece keeps the file in order and keeps
      // alive the bytes that the lambda refers to.
      auto written = co_await app.runtime().run_blocking(std::move(write));
      if (!written) co_return base::err("Failed to download update: ", written.message());
      if (!*written)
        co_return base::err("Failed to download update: cannot write beside ", target->string(), ": ",
                            written->message());
      verifier.update(bytes);
      app.emit_to(label, kProgressEvent, progress("Progress", Json{{"chunkLength", bytes.size()}}));
    }
    // Tested after the bytes are handled, so data arriving together with the end mark is not lost.
    if (piece->end) break;
  }
  app.emit_to(label, kProgressEvent, progress("Finished", nullptr));

  // Must come before commit(): until this verdict the bytes are unproven. The page has already
  // been told "Finished", so it has to wait for the command's reply to learn whether the install
  // succeeded. From here on the exchange is not read again, and cancelling it no longer stops the
  // install.
  if (auto verdict = verifier.finish(); !verdict) co_return base::err("Failed to verify update: ", verdict.message());
  auto commit = [&staged] { return staged.commit(); };
  auto committed = co_await app.runtime().run_blocking(std::move(commit));
  if (!committed) co_return base::err("Failed to install update: ", committed.message());
  if (!*committed)
    co_return base::err("Failed to install update: cannot replace ", target->string(), ": ", committed->message());
  base::log::info(kModule, "update installed", {{"version", release.version}, {"path", target->string()}});
  co_return base::Result<void>{};
}

shell::Task<void> download_task(shell::App& app, std::shared_ptr<Shared> s, Release release, std::string label,
                                shell::Responder reply) {
  // Created before the first co_await so that the busy mark set by the command is cleared on
  // success, on failure and when the frame is destroyed while suspended.
  BusyGuard guard{s};
  auto done = co_await install_release(app, s, std::move(release), label);
  if (!done) {
    base::log::warn(kModule, "update not installed", {{"cause", done.message()}});
    co_return reply.reject(done.message());
  }
  reply.resolve(nullptr);
}

// Calls without a window share the empty label as their key.
std::string label_of(const shell::CommandContext& c) { return c.window ? c.window->label() : std::string(); }

// The handlers capture the shared state, not the plugin itself, so they and the tasks they spawn
// hold no pointer to this object.
class UpdaterPlugin final : public shell::Plugin {
 public:
  UpdaterPlugin(std::shared_ptr<net::Transport> transport, UpdaterOptions options) : s_(std::make_shared<Shared>()) {
    s_->transport = std::move(transport);
    s_->options = std::move(options);
    // A constructor has no result to return, so an unreadable version is kept as an empty optional
    // for setup() to report.
    s_->running = parse_version(s_->options.current_version);
    auto s = s_;
    commands_.add_deferred("check", [s](shell::CommandContext& c, shell::Responder reply) {
      c.app->runtime().spawn(check_task(s, label_of(c), std::move(reply)));
    });
    commands_.add_deferred("download_and_install", [s](shell::CommandContext& c, shell::Responder reply) {
      const std::string label = label_of(c);
      std::optional<Release> release;
      {
        std::lock_guard lock(s->mu);
        // One download at a time for the whole program, not per window, since all of them would
        // replace the same file.
        if (s->busy) return reply.reject("Failed to download update: an update is already being downloaded");
        auto it = s->offered.find(label);
        // Copied, not taken: the offer stays in the map, so a failed download can be tried again
        // without another check.
        if (it != s->offered.end()) release = it->second;
        if (release) {
          // Set under the same lock as the test above, so two commands cannot both pass it. It is
          // set only when there is a release, because otherwise no task would start whose
          // BusyGuard clears it.
          s->busy = true;
          s->busy_window = label;
        }
      }
      if (!release) return reply.reject("Failed to download update: no update was found; check for one first");
      c.app->runtime().spawn(download_task(*c.app, s, std::move(*release), label, std::move(reply)));
    });
    commands_.add_deferred("restart", [s](shell::CommandContext& c, shell::Responder reply) {
      reply.resolve(nullptr);
      // After the reply, which the main thread sends first.
      auto restart = s->options.restart;
      // The posted job runs after this handler returns, so it captures the application pointer and
      // a copy of the callback, not the command context.
      shell::App* app = c.app;
      app->main_thread().post([app, restart] {
        if (restart) restart(*app);
      });
    });
  }
  // No label means the download is cancelled whichever window started it.
  ~UpdaterPlugin() override { cancel_download({}); }

  std::string_view name() const override { return "updater"; }

  base::Result<void> setup(shell::App&) override {
    if (!s_->running)
      return base::err("the updater: the program's version \"", s_->options.current_version, "\" is not a version");
    return {};
  }

  void page_reset(shell::App&, std::string_view label) override { forget(label); }
  void window_destroyed(shell::App&, std::string_view label) override { forget(label); }

 private:
  // A reloaded or closed page forgets its update, and a download it started is ended.
  void forget(std::string_view label) {
    {
      std::lock_guard lock(s_->mu);
      if (auto it = s_->offered.find(label); it != s_->offered.end()) s_->offered.erase(it);
    }
    cancel_download(label);
  }
  void cancel_download(std::optional<std::string_view> label) {
    std::shared_ptr<net::Exchange> x;
    {
      std::lock_guard lock(s_->mu);
      // With window A downloading, closing window B ends here and leaves A's download alone.
      if (label && s_->busy_window != *label) return;
      x = s_->exchange;
    }
    // Called after the lock is released: should cancelling run the task's cleanup at once,
    // BusyGuard would lock the same non-recursive mutex. The local pointer keeps the exchange
    // alive meanwhile.
    if (x) x->cancel();
  }

  std::shared_ptr<Shared> s_;
};

}  // namespace

// Succeeds even with an unusable version or key: setup() reports the version, and the key is
// parsed at install time.
std::unique_ptr<shell::Plugin> make_updater_plugin(std::shared_ptr<net::Transport> transport, UpdaterOptions options) {
  return std::make_unique<UpdaterPlugin>(std::move(transport), std::move(options));
}

}  // namespace updater
