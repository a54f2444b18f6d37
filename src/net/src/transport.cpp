/*
 * Runs HTTP transfers on one thread of its own around a libcurl multi handle. start() checks a
 * request, builds a Transfer with its easy handle and queues it; cancel and resume are queued the
 * same way, and the thread alone works on the running transfers. One pass of the loop runs the
 * queued commands, lets libcurl move data through the Transfer's callbacks to the handler, reports
 * what has finished, flushed or stalled, and then sleeps. A handler gets one on_complete per
 * request, on the transport's thread, except that start() reports a refused request on the
 * caller's.
 */
#include <net/transport.h>

#include "url_check.h"

#include <base/text.h>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace net {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

void global_init() {
  // curl_global_init must have run before other libcurl calls. The once flag makes the first
  // transport do it and lets one created at the same moment wait for it.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool has_header(const std::vector<Header>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const Header& h) { return iequals(h.name, name); });
}

// Codes such as 300 and 304 are left out, so those answers reach the handler as they are.
bool is_followed_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// One request with all that libcurl needs while it runs. The easy handle keeps raw pointers to
// this object and into its body, so it lives on the heap and is passed on by unique_ptr: from
// start() to the command queue to the thread's map, its address does not change.
struct Transfer {
  RequestId id = 0;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  curl_mime* mime = nullptr;
  std::string body;  // the bytes libcurl sends from (POSTFIELDS does not copy)
  std::shared_ptr<ResponseHandler> handler;

  std::string url;       // canonical request URL, as failures name it
  std::string wire_url;  // what is requested: the URL without its fragment
  bool follow = true;
  Clock::duration stall{};

  // The response head being read; a redirect or a 1xx starts it again.
  int status = 0;
  std::string reason;
  std::vector<Header> headers;
  bool head_sent = false;
  bool redirected = false;

  bool paused = false;
  bool touched = false;  // had a head or data in this pass: flush it
  bool cancelled = false;
  bool stalled = false;
  Clock::time_point last_activity = Clock::now();
  curl_off_t last_up = 0;

  ~Transfer() {
    // The easy handle goes first, since it still refers to the mime parts and the header list.
    if (easy) curl_easy_cleanup(easy);
    if (mime) curl_mime_free(mime);
    if (header_list) curl_slist_free_all(header_list);
  }

  void send_head() {
    // Called from the end of the head, from the first body bytes and from a successful completion;
    // whichever comes first passes the head on, and the later calls do nothing.
    if (head_sent) return;
    head_sent = true;
    ResponseHead head;
    head.status = status;
    head.reason = reason;
    head.headers = std::move(headers);
    headers.clear();
    char* effective = nullptr;
    // After redirects this is the URL that answered, not the one first requested. libcurl owns the
    // string, so it is copied into the head here.
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) head.url = effective;
    else head.url = wire_url;
    touched = true;
    handler->on_head(std::move(head));
  }

  static size_t on_header(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t len = size * n;
    t->last_activity = Clock::now();
    // Every path returns the full length, because any other count makes libcurl abort the
    // transfer.
    if (t->head_sent) return len;  // trailers
    std::string_view line(data, len);
    if (line.rfind("HTTP/", 0) == 0) {
      // A new response: the first, a 1xx's successor or a redirect's target.
      t->headers.clear();
      t->reason.clear();
      t->status = 0;
      // "HTTP/1.1 404 Not Found" has its first space at 8; the digits build 4, 40, 404, and the
      // text after the next space becomes the reason. A status line that ends after the code
      // leaves the reason empty.
      const auto sp = line.find(' ');
      if (sp != std::string_view::npos) {
        std::string_view rest = line.substr(sp + 1);
        int code = 0;
        std::size_t i = 0;
        while (i < rest.size() && i < 3 && std::isdigit(static_cast<unsigned char>(rest[i])))
          code = code * 10 + (rest[i++] - '0');
        t->status = code;
        if (i < rest.size() && rest[i] == ' ') t->reason = std::string(base::trim(rest.substr(i + 1)));
      }
      return len;
    }
    if (line == "\r\n" || line == "\n") {
      // An interim answer is not passed on: the next status line clears what was gathered and the
      // final head takes its place.
      if (t->status >= 100 && t->status < 200) return len;
      // All three conditions are needed: with following off, or with no Location to go to, the 3xx
      // answer is the final one and goes to the handler.
      if (t->follow && is_followed_redirect(t->status) && has_header(t->headers, "location")) {
        t->redirected = true;  // libcurl follows it; the next response is read afresh
        return len;
      }
      t->send_head();
      return len;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !t->headers.empty()) {
      // An obsolete folded continuation of the previous value.
      auto& v = t->headers.back().value;
      v += ' ';
      v += base::trim(line);
      return len;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return len;
    t->headers.push_back({std::string(line.substr(0, colon)), std::string(base::trim(line.substr(colon + 1)))});
    return len;
  }

  static size_t on_write(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t len = size * n;
    t->last_activity = Clock::now();
    t->send_head();
    // Set even when the handler then refuses the bytes, so the pass still ends with a flush and a
    // reader that is behind is woken to take what it has.
    t->touched = true;
    if (len > 0 && !t->handler->on_data(std::string_view(data, len))) {
      t->paused = true;
      return CURL_WRITEFUNC_PAUSE;  // libcurl keeps the bytes and offers them again on resume
    }
    return len;
  }

  static int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    // libcurl calls this also when nothing moves, so only a changed upload count is taken as
    // activity. Received bytes are noted in the header and write callbacks.
    if (ulnow != t->last_up) {
      t->last_up = ulnow;
      t->last_activity = Clock::now();
    }
    return 0;
  }
};

struct Transport::Impl {
  CURLM* multi = nullptr;
  std::thread thread;

  enum class Op { add, cancel, resume };
  struct Command {
    Op op;
    RequestId id;
    std::unique_ptr<Transfer> transfer;
    // Kept once the command has run, and with it everything before it: the handlers of the
    // transfers it ended are let go by then.
    std::shared_ptr<std::promise<void>> done;
  };
  // Guards `commands` and `stopping`. It is not held while libcurl or a handler runs, so a handler
  // can queue a cancel or a resume from inside a callback.
  mutable std::mutex mu;
  std::deque<Command> commands;
  bool stopping = false;
  std::atomic<RequestId> next_id{1};
  // Transfers accepted by start() and not yet completed, queued ones included.
  std::atomic<std::size_t> active{0};
  std::atomic<std::uint64_t> passes{0};
  // An idle transport sleeps this long at most (a command wakes it at once).
  static constexpr std::chrono::milliseconds kIdleWait{std::chrono::hours(1)};

  // Owned by the transport's thread.
  std::map<RequestId, std::unique_ptr<Transfer>> transfers;

  Impl() {
    global_init();
    multi = curl_multi_init();
    thread = std::thread([this] { loop(); });
  }

  ~Impl() {
    {
      std::lock_guard lock(mu);
      stopping = true;
    }
    curl_multi_wakeup(multi);
    // Handlers hold no reference to the transport, so its last owner is never its own thread.
    assert(thread.get_id() != std::this_thread::get_id());
    // The loop completes what is running and queued before it returns, so the handlers have been
    // told by the time the join ends. The multi handle is freed after that because the loop uses
    // it.
    thread.join();
    curl_multi_cleanup(multi);
  }

  void push(Command c) {
    {
      std::lock_guard lock(mu);
      commands.push_back(std::move(c));
    }
    // libcurl remembers a wake-up that comes while the loop is not in its poll, and the next poll
    // returns at once. A command queued just before the thread goes to sleep is therefore not left
    // waiting.
    curl_multi_wakeup(multi);
  }

  void finish(std::unique_ptr<Transfer> t, std::optional<Failure> failure) {
    curl_multi_remove_handle(multi, t->easy);
    // The handler is taken out first so the transfer can be destroyed before it is told. When
    // on_complete runs, the easy handle is gone and active() no longer counts the request.
    auto handler = std::move(t->handler);
    t.reset();
    active.fetch_sub(1);
    handler->on_complete(std::move(failure));
  }

  Failure failure_of(Transfer& t, CURLcode code) {
    std::string cause = curl_easy_strerror(code);
    // Cancel and stall are tested before the code, because they are this side's own decisions and
    // the libcurl code does not name them.
    if (t.cancelled) return {FailureKind::cancelled, t.url, "cancelled"};
    if (t.stalled) {
      return {t.head_sent ? FailureKind::body : FailureKind::send, t.url, "no data moved within the stall time-out"};
    }
    // Once the head has been delivered, any other libcurl error counts as a body failure.
    if (t.head_sent) return {FailureKind::body, t.url, cause};
    char* effective = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective);
    const std::string at = effective ? effective : t.url;
    switch (code) {
      case CURLE_TOO_MANY_REDIRECTS: return {FailureKind::redirect, at, cause};
      case CURLE_UNSUPPORTED_PROTOCOL:
      // The same code means different things by place: an unusable scheme in the first URL is a
      // builder failure, one reached after a redirect is a redirect failure.
      case CURLE_URL_MALFORMAT: return {t.redirected ? FailureKind::redirect : FailureKind::builder, at, cause};
      default: return {FailureKind::send, t.url, cause};
    }
  }

  bool drain_commands() {
    std::deque<Command> batch;
    {
      std::lock_guard lock(mu);
      if (stopping) return false;  // the loop's end completes what is still queued
      // The batch is taken in one swap and run without the lock. Queue order is kept, so a cancel
      // pushed after its add finds the transfer in the map.
      batch.swap(commands);
    }
    for (auto& c : batch) {
      switch (c.op) {
        case Op::add: {
          auto* t = c.transfer.get();
          curl_multi_add_handle(multi, t->easy);
          transfers.emplace(c.id, std::move(c.transfer));
          break;
        }
        case Op::cancel: {
          auto it = transfers.find(c.id);
          // A transfer that has already finished is no longer in the map, so a late cancel does
          // nothing to it. `done` is still fulfilled below, or the caller waiting on it would
          // hang.
          if (it != transfers.end()) {
            auto t = std::move(it->second);
            transfers.erase(it);
            t->cancelled = true;
            Failure f{FailureKind::cancelled, t->url, "cancelled"};
            finish(std::move(t), std::move(f));
          }
          if (c.done) c.done->set_value();
          break;
        }
        case Op::resume: {
          auto it = transfers.find(c.id);
          if (it == transfers.end()) break;
          Transfer& t = *it->second;
          if (t.paused) {
            // Cleared before curl_easy_pause, which may offer the kept bytes to on_write during
            // the call; if the handler refuses them again, on_write sets the flag anew and that
            // must stand.
            t.paused = false;
            // The time spent paused was the reader's, so the stall clock starts afresh.
            t.last_activity = Clock::now();
            curl_easy_pause(t.easy, CURLPAUSE_CONT);
          }
          break;
        }
      }
    }
    return true;
  }

  void after_perform() {
    CURLMsg* msg = nullptr;
    int left = 0;
    while ((msg = curl_multi_info_read(multi, &left))) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* raw = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
      // Read now, because the message does not outlive the removal of its handle in finish().
      const CURLcode code = msg->data.result;
      auto it = transfers.find(raw->id);
      if (it == transfers.end()) continue;
      auto t = std::move(it->second);
      transfers.erase(it);
      if (code == CURLE_OK && !t->cancelled && !t->stalled) {
        if (!t->head_sent) t->send_head();
        finish(std::move(t), std::nullopt);
      } else {
        // Worked out before finish(), which destroys the transfer and its easy handle.
        auto f = failure_of(*t, code);
        finish(std::move(t), std::move(f));
      }
    }
    // The transfers that ended above have left the map, so they get on_complete without a flush.
    // Those that remain are flushed once per pass, however many pieces came.
    const auto now = Clock::now();
    for (auto it = transfers.begin(); it != transfers.end();) {
      Transfer& t = *it->second;
      if (t.touched) {
        t.touched = false;
        t.handler->on_flush();
      }
      // A paused transfer is exempt: it is waiting for its reader, not for the network.
      if (!t.paused && now - t.last_activity > t.stall) {
        auto owned = std::move(it->second);
        it = transfers.erase(it);
        owned->stalled = true;
        auto f = failure_of(*owned, CURLE_OPERATION_TIMEDOUT);
        finish(std::move(owned), std::move(f));
        continue;
      }
      ++it;
    }
  }

  // How long the loop may sleep: until the first stall time-out of a transfer that is not
  // paused, or, with none, until a command wakes it. libcurl shortens the wait for its own
  // timers and sockets by itself.
  int wait_ms() const {
    const auto now = Clock::now();
    auto wait = kIdleWait;
    for (const auto& [id, t] : transfers) {
      if (t->paused) continue;
      // Rounded up with a millisecond added, because the stall test asks for strictly more than
      // the limit. With 0.4 ms left the wait is 2 ms, so the loop does not wake just too early and
      // spin.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(t->last_activity + t->stall - now) + 1ms;
      // The upper bound is the shortest wait so far, so the loop ends with the minimum; a deadline
      // already past gives 0.
      wait = std::clamp(left, 0ms, wait);
    }
    return static_cast<int>(wait.count());
  }

  void loop() {
    while (drain_commands()) {
      passes.fetch_add(1);
      int running = 0;
      curl_multi_perform(multi, &running);
      after_perform();
      curl_multi_poll(multi, nullptr, 0, wait_ms(), nullptr);
    }
    // Reached once `stopping` is seen. Running transfers are completed as cancelled first, then
    // the commands still in the queue are dealt with.
    for (auto& [id, t] : transfers) {
      t->cancelled = true;
      curl_multi_remove_handle(multi, t->easy);
      auto handler = std::move(t->handler);
      active.fetch_sub(1);
      handler->on_complete(Failure{FailureKind::cancelled, t->url, "transport closed"});
    }
    transfers.clear();
    std::deque<Command> left;
    {
      std::lock_guard lock(mu);
      left.swap(commands);
    }
    for (auto& c : left) {
      // These transfers were not yet added to the multi handle, so there is nothing to remove, but
      // they were counted and their handlers are still owed an answer.
      if (c.op == Op::add && c.transfer) {
        active.fetch_sub(1);
        c.transfer->handler->on_complete(Failure{FailureKind::cancelled, c.transfer->url, "transport closed"});
        c.transfer.reset();
      }
      // Releases a caller blocked in cancel_and_release; the transfers queued before it have been
      // let go by now.
      if (c.done) c.done->set_value();
    }
  }
};

namespace {

curl_slist* build_header_list(const Request& r) {
  curl_slist* list = nullptr;
  for (const auto& h : r.headers) {
    // "Name;" is libcurl's form for a header with an empty value ("Name:" would remove it).
    std::string line = h.name;
    if (base::trim(h.value).empty()) line += ";";
    else line += ": " + h.value;
    // libcurl copies the line, so the local string may go. The list belongs to the Transfer and
    // must outlive the easy handle's use of it.
    list = curl_slist_append(list, line.c_str());
  }
  // libcurl's own additions, switched off unless the caller asked for them.
  if (!has_header(r.headers, "accept")) list = curl_slist_append(list, "Accept:");
  if (!has_header(r.headers, "expect")) list = curl_slist_append(list, "Expect:");
  if (r.body.index() != 2 && !has_header(r.headers, "content-type")) list = curl_slist_append(list, "Content-Type:");
  return list;
}

void set_body(Transfer& t, CURL* e, Request& r) {
  const bool is_get = r.method == "GET";
  const bool is_head = r.method == "HEAD";
  // A GET that carries a body does not stop here: it takes the POST path below and gets its name
  // back through CURLOPT_CUSTOMREQUEST.
  if (is_get && r.body.index() == 0) {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    return;
  }
  // A HEAD request is sent without a body, even if the caller gave one.
  if (is_head) {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    return;
  }
  if (auto* form = std::get_if<Form>(&r.body)) {
    t.mime = curl_mime_init(e);
    for (const auto& p : *form) {
      curl_mimepart* part = curl_mime_addpart(t.mime);
      curl_mime_name(part, p.name.c_str());
      // Given with its length and copied by libcurl, so a part may contain zero bytes and `r` need
      // not outlive the call.
      curl_mime_data(part, p.data.data(), p.data.size());
      if (p.filename) curl_mime_filename(part, p.filename->c_str());
      if (p.content_type) curl_mime_type(part, p.content_type->c_str());
    }
    curl_easy_setopt(e, CURLOPT_MIMEPOST, t.mime);
  } else {
    if (auto* bytes = std::get_if<std::string>(&r.body)) t.body = std::move(*bytes);
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    // The explicit size lets the body hold zero bytes. A PUT without a body comes here too, as a
    // POST of size 0 renamed to PUT below.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.body.data());
  }
  if (r.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
}

}  // namespace

Transport::Transport() : impl_(std::make_unique<Impl>()) {}
Transport::~Transport() = default;

RequestId Transport::start(Request request, std::shared_ptr<ResponseHandler> handler) {
  const RequestId id = impl_->next_id.fetch_add(1);
  if (auto failure = check_request(request)) {
    // The handler is called before start() returns, so it must be able to complete before its
    // caller knows the id. Nothing is queued or counted for such a request.
    handler->on_complete(std::move(*failure));
    return id;
  }
  auto t = std::make_unique<Transfer>();
  t->id = id;
  t->handler = std::move(handler);
  t->url = detail::check_url(request.url).canonical;
  t->follow = request.follow_redirects;
  t->stall = request.stall_timeout;

  CURL* e = curl_easy_init();
  t->easy = e;
  // The fragment names a place in the answer; it is never sent.
  t->wire_url = t->url.substr(0, t->url.find('#'));
  curl_easy_setopt(e, CURLOPT_URL, t->wire_url.c_str());
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  // Keeps libcurl from using signals for its time-outs, which do not suit a program with several
  // threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  // Credentials go only to the host they were given for, also when a redirect leaves it.
  curl_easy_setopt(e, CURLOPT_UNRESTRICTED_AUTH, 0L);
  // Without this a proxy's answer to CONNECT would reach on_header and be read as the response
  // head.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, request.max_redirects);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  // The two options go together: one keeps the request from taking a pooled connection, the other
  // from leaving its own in the pool.
  if (!request.reuse_connection) {
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
  }
  t->header_list = build_header_list(request);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->header_list);
  set_body(*t, e, request);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_write);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  // libcurl leaves the progress callback uncalled unless this is 0, and a long upload would then
  // look stalled.
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());

  // Counted before the push, since the thread may finish the transfer and subtract it before
  // push() returns.
  impl_->active.fetch_add(1);
  impl_->push({Impl::Op::add, id, std::move(t), nullptr});
  return id;
}

void Transport::cancel(RequestId id) { impl_->push({Impl::Op::cancel, id, nullptr, nullptr}); }
void Transport::cancel_and_release(RequestId id) {
  // On the transport's own thread, waiting would block the loop that has to fulfil the promise, so
  // the cancel is just queued.
  if (std::this_thread::get_id() == impl_->thread.get_id()) return cancel(id);
  auto done = std::make_shared<std::promise<void>>();
  auto released = done->get_future();
  impl_->push({Impl::Op::cancel, id, nullptr, std::move(done)});
  // The transport's thread never waits on its callers, so this wait always ends.
  released.wait();
}
void Transport::resume(RequestId id) { impl_->push({Impl::Op::resume, id, nullptr, nullptr}); }
std::size_t Transport::active() const { return impl_->active.load(); }
std::uint64_t Transport::passes() const { return impl_->passes.load(); }

}  // namespace net
