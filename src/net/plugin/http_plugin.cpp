/*
 * Lets pages make HTTP requests in steps. `fetch` checks the URL against the window's scope,
 * starts the transfer and returns a request id; `fetch_send` waits for the head and brings along
 * what has arrived of the body, and `fetch_read_body` gives further pieces until one is marked
 * `done`. The registry ties each id to its window and is shared, under one mutex, by the commands
 * and the awaiting tasks. `fetch_cancel`, a page reset, a closed window and the plugin's end take
 * entries out and cancel their exchanges, which makes a waiting task reject its reply.
 */
#include <net/http_plugin.h>

#include <base/json_text.h>
#include <net/exchange.h>
#include <shell/app.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace net::detail {

// `fetch`'s headers: [[name, value], ...].
struct HeaderList {
  std::vector<Header> items;
};

}  // namespace net::detail

namespace shell {

// Reads the `headers` argument. One malformed pair rejects the whole list; order and repeated
// names are kept.
template <>
struct WireReader<net::detail::HeaderList> {
  static base::Result<net::detail::HeaderList> read(const Json& v) {
    if (!v.is_array()) return invalid_type(v, "a sequence of [name, value] pairs");
    net::detail::HeaderList out;
    for (const auto& pair : v) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
        return invalid_type(pair, "a [name, value] pair of strings");
      out.items.push_back({pair[0].get<std::string>(), pair[1].get<std::string>()});
    }
    return out;
  }
};

}  // namespace shell

namespace net {

namespace {

using base::Json;
using detail::HeaderList;
using shell::arg;
using shell::opt;

// Headers the transport writes itself; a page's copy would contradict it (two lengths on one
// request), so they are dropped, as a browser drops them.
bool transport_owned(std::string_view name) {
  std::string lower(name);
  // Names match without regard to case, so "Content-Length" is caught too. The `unsigned char`
  // parameter keeps bytes from 0x80 up from reaching `tolower` as negative values, which it does
  // not allow.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == "host" || lower == "content-length" || lower == "transfer-encoding" || lower == "connection" ||
         lower == "expect" || lower == "keep-alive" || lower == "te" || lower == "trailer" || lower == "upgrade";
}

// Pairs rather than an object, so that repeated headers such as Set-Cookie and the arrival order
// survive.
Json headers_json(const std::vector<Header>& headers) {
  Json out = Json::array();
  for (const auto& h : headers) out.push_back(Json::array({h.name, h.value}));
  return out;
}

struct Open {
  std::shared_ptr<Exchange> exchange;
  std::string window;
  bool busy = false;  // a send or a read is being awaited
};

// The requests the pages have open, shared with the tasks that await them.
struct Registry {
  std::mutex mu;
  std::map<std::uint64_t, Open> open;
  // Counts up and is not wound back on removal, so a late call with an old id cannot reach a newer
  // request.
  std::uint64_t next = 1;

  // The request `rid` of `window`, marked busy; an error text when there is none or it is busy.
  base::Result<std::shared_ptr<Exchange>> claim(std::uint64_t rid, const std::string& window) {
    std::lock_guard lock(mu);
    auto it = open.find(rid);
    if (it == open.end() || it->second.window != window)
      return base::err("no open request with id ", std::to_string(rid));
    if (it->second.busy) return base::err("request ", std::to_string(rid), " is already being awaited");
    it->second.busy = true;
    return it->second.exchange;
  }
  void release(std::uint64_t rid) {
    std::lock_guard lock(mu);
    // The entry may be gone: a cancel can remove it while its task is waiting.
    auto it = open.find(rid);
    if (it != open.end()) it->second.busy = false;
  }
  std::shared_ptr<Exchange> remove(std::uint64_t rid) {
    std::lock_guard lock(mu);
    auto it = open.find(rid);
    if (it == open.end()) return nullptr;
    auto x = std::move(it->second.exchange);
    open.erase(it);
    return x;
  }
};

// Body bytes travel apart from the reply's text, which holds a marker where they stand: they are
// never written out as text on this side, nor read back from text on the page's.
constexpr std::string_view kBodyAndEnd[] = {R"({"\u0000bytes":0},"done":false})", R"({"\u0000bytes":0},"done":true})"};

shell::ByteParts body_part(std::string_view bytes) {
  shell::ByteParts parts;
  parts.emplace_back(bytes.begin(), bytes.end());
  return parts;
}

// {"data":<bytes>,"done":...}
std::string piece_json(bool done) { return "{\"data\":" + std::string(kBodyAndEnd[done ? 1 : 0]); }

// {"status":...,"statusText":...,"url":...,"headers":[...],"body":<bytes>,"done":...}
std::string head_json(const ResponseHead& head, bool done) {
  Json meta = Json::object();
  meta["status"] = head.status;
  // HTTP/2 carries no reason text, so a 404 there gets "Not Found" from `reason_phrase`.
  meta["statusText"] = head.reason.empty() ? std::string(reason_phrase(head.status)) : head.reason;
  meta["url"] = head.url;
  meta["headers"] = headers_json(head.headers);
  // Serialized without the body first, then extended: the text loses its closing brace and gains
  // `,"body":` and the marker with `done`, which brings the brace back.
  std::string out = base::json_text(meta);
  out.pop_back();  // the closing brace: the body and the end follow
  out += ",\"body\":";
  out += kBodyAndEnd[done ? 1 : 0];
  return out;
}

// Takes its arguments by value, since the coroutine outlives the command that spawned it. Its
// shares of the registry and the exchange keep both alive when a cancel removes the entry or the
// plugin is destroyed during the wait.
shell::Task<void> await_head(std::shared_ptr<Registry> reg, std::shared_ptr<Exchange> x, std::uint64_t rid,
                             shell::Responder reply) {
  auto head = co_await x->head();
  if (!head) {
    reg->remove(rid);
    co_return reply.reject(head.failure().description());
  }
  // Whatever of the body is already here comes along: a small answer needs no further read.
  auto early = x->poll();
  if (!early) {
    reg->remove(rid);
    co_return reply.reject(early.failure().description());
  }
  // The entry is released or removed before the reply goes out; a page that reads again on
  // receiving it could otherwise be told that the request is already being awaited. With `end` set
  // the id is finished, and a further read finds no open request.
  if (early->end) reg->remove(rid);
  else reg->release(rid);
  reply.resolve_json_text(head_json(*head, early->end), body_part(early->bytes));
}

shell::Task<void> await_piece(std::shared_ptr<Registry> reg, std::shared_ptr<Exchange> x, std::uint64_t rid,
                              shell::Responder reply) {
  auto piece = co_await x->next();
  // A failure is final: the id is removed, so another read is answered with "no open request".
  if (!piece) {
    reg->remove(rid);
    co_return reply.reject(piece.failure().description());
  }
  if (piece->end) reg->remove(rid);
  else reg->release(rid);
  reply.resolve_json_text(piece_json(piece->end), body_part(piece->bytes));
}

std::string label_of(const shell::CommandContext& c) { return c.window ? c.window->label() : std::string(); }

class HttpPlugin final : public shell::Plugin {
 public:
  explicit HttpPlugin(std::shared_ptr<Transport> transport) : transport_(std::move(transport)) {
    // The lambdas capture these copies and not `this`, so the commands and the tasks they spawn
    // hold their own shares of the state.
    auto reg = reg_;
    auto tr = transport_;
    commands_.add_sync("fetch", arg<std::string>("url"), opt<std::string>("method"), opt<HeaderList>("headers"),
                       opt<shell::Bytes>("body"),
                       [reg, tr](shell::CommandContext& c, std::string url, std::optional<std::string> method,
                                 std::optional<HeaderList> headers,
                                 std::optional<shell::Bytes> body) -> base::Result<Json> {
                         return fetch(*c.app, reg, tr, label_of(c), std::move(url), std::move(method),
                                      std::move(headers), std::move(body));
                       });
    commands_.add_deferred("fetch_send", arg<std::uint64_t>("rid"),
                           [reg](shell::CommandContext& c, shell::Responder reply, std::uint64_t rid) {
                             // `claim` marks the request busy; from here the task must release or
                             // remove it on each way out, or later reads would be refused.
                             auto x = reg->claim(rid, label_of(c));
                             if (!x) return reply.reject(x.message());
                             c.app->runtime().spawn(await_head(reg, *x, rid, std::move(reply)));
                           });
    commands_.add_deferred("fetch_read_body", arg<std::uint64_t>("rid"),
                           [reg](shell::CommandContext& c, shell::Responder reply, std::uint64_t rid) {
                             auto x = reg->claim(rid, label_of(c));
                             if (!x) return reply.reject(x.message());
                             c.app->runtime().spawn(await_piece(reg, *x, rid, std::move(reply)));
                           });
    commands_.add_sync("fetch_cancel", arg<std::uint64_t>("rid"),
                       [reg](shell::CommandContext& c, std::uint64_t rid) -> base::Result<void> {
                         // Cancelling an unknown, finished or foreign id succeeds and does
                         // nothing. A busy request can be cancelled too; its waiting task then
                         // rejects with the cancelled failure.
                         std::shared_ptr<Exchange> x;
                         {
                           std::lock_guard lock(reg->mu);
                           auto it = reg->open.find(rid);
                           if (it != reg->open.end() && it->second.window == label_of(c)) {
                             x = std::move(it->second.exchange);
                             reg->open.erase(it);
                           }
                         }
                         if (x) x->cancel();
                         return {};
                       });
  }
  ~HttpPlugin() override {
    std::lock_guard lock(reg_->mu);
    for (auto& [rid, o] : reg_->open) o.exchange->cancel();
    reg_->open.clear();
  }

  std::string_view name() const override { return "http"; }

  // A page that reloads or a window that closes leaves its requests behind: end them.
  void page_reset(shell::App&, std::string_view label) override { cancel_window(label); }
  void window_destroyed(shell::App&, std::string_view label) override { cancel_window(label); }

 private:
  // The scope and `check_request` come before `Exchange::start`, so a refused request neither
  // sends anything nor takes an id. Errors found here are the answer to `fetch` itself; those of
  // the transfer show up in `fetch_send` or a read.
  static base::Result<Json> fetch(shell::App& app, const std::shared_ptr<Registry>& reg,
                                  const std::shared_ptr<Transport>& transport, const std::string& window,
                                  std::string url, std::optional<std::string> method, std::optional<HeaderList> headers,
                                  std::optional<shell::Bytes> body) {
    Request req;
    req.url = std::move(url);
    if (method) req.method = std::move(*method);
    if (headers) {
      for (auto& h : headers->items) {
        if (!transport_owned(h.name)) req.headers.push_back(std::move(h));
      }
    }
    // The page's Uint8Array, as the bridge carries it: bytes, never an array of numbers.
    if (body) req.body = std::string(body->begin(), body->end());

    const auto scope = app.context().permissions.url_scope(window, "http");
    // An empty scope allows nothing, since `any_of` over no patterns is false.
    const bool allowed = std::any_of(scope.begin(), scope.end(),
                                     [&](const std::string& p) { return shell::glob_match(p, req.url); });
    if (!allowed) return base::err("url not allowed on the configured scope: ", req.url);
    if (auto failure = check_request(req)) return base::Error{failure->description()};

    Exchange::Options options;
    options.high_water = kHttpReadAhead;
    auto x = Exchange::start(transport, std::move(req), app.runtime().executor(), options);
    std::uint64_t rid;
    {
      std::lock_guard lock(reg->mu);
      rid = reg->next++;
      // Stored as not busy: the transfer has been started, but no task awaits it until
      // `fetch_send` claims it. The first id handed out is 1.
      reg->open.emplace(rid, Open{x, window, false});
    }
    return Json(rid);
  }

  void cancel_window(std::string_view window) {
    // Entries are taken out under the lock and cancelled after it is dropped, so other commands
    // and tasks are not held up by the cancelling.
    std::vector<std::shared_ptr<Exchange>> ended;
    {
      std::lock_guard lock(reg_->mu);
      for (auto it = reg_->open.begin(); it != reg_->open.end();) {
        if (it->second.window == window) {
          ended.push_back(std::move(it->second.exchange));
          it = reg_->open.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& x : ended) x->cancel();
  }

  std::shared_ptr<Transport> transport_;
  std::shared_ptr<Registry> reg_ = std::make_shared<Registry>();
};

}  // namespace

std::unique_ptr<shell::Plugin> make_http_plugin(std::shared_ptr<Transport> transport) {
  return std::make_unique<HttpPlugin>(std::move(transport));
}

}  // namespace net
