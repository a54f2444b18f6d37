#pragma once
// The one libcurl driver of the program.
//
// Threading: one curl multi handle runs on a thread of its own, waiting in curl_multi_poll for
// sockets, libcurl's timers, a command or the next stall time-out (with nothing running, for a
// command alone), so no request ever holds the main thread, a run-time worker or a
// blocking-pool thread for its length. Callers hand requests over and get their events back
// through a ResponseHandler; exchange.h turns those into awaitables for the run time's tasks.
// All libcurl calls on a started transfer happen on that one thread.
#include <net/request.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace net {

using RequestId = std::uint64_t;

// Receives one request's events. on_head, on_data and on_complete run on the transport's thread
// (on_complete with a builder failure may run on the thread that called start) and must not block.
class ResponseHandler {
 public:
  virtual ~ResponseHandler() = default;
  // The final response head (after redirects, never a 1xx), before any body byte.
  virtual void on_head(ResponseHead head) = 0;
  // A piece of the body as it arrived. Returning false refuses the piece for now: the transfer
  // pauses (no stall time-out meanwhile) and offers the same bytes again after Transport::resume.
  virtual bool on_data(std::string_view bytes) = 0;
  // Exactly once, last: nullopt when the whole response arrived.
  virtual void on_complete(std::optional<Failure> failure) = 0;
  // After each pass over the sockets in which this request had a head or data: what came
  // together (a head with its whole small body, say) can be handed on together.
  virtual void on_flush() {}
};

class Transport {
 public:
  Transport();
  ~Transport();  // ends every transfer still running (they complete as cancelled)
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Checks the request (check_request) and starts it. A request that fails the check sends
  // nothing: its handler gets on_complete(builder failure) before start returns.
  RequestId start(Request request, std::shared_ptr<ResponseHandler> handler);
  // Ends a transfer at once; its handler completes with a cancelled failure unless it already
  // completed. Unknown or finished ids are ignored.
  void cancel(RequestId id);
  // As cancel, and returns only once the transport's thread holds nothing of the handler any
  // more: an owner that is about to destroy what its handler rings (an executor, say) calls this
  // first. Called on the transport's own thread (from a handler), it does not wait.
  void cancel_and_release(RequestId id);
  // Lets a paused transfer deliver again.
  void resume(RequestId id);
  // Transfers started and not yet completed (for tests and diagnostics).
  std::size_t active() const;
  // Times the transport's thread woke to look at its transfers and commands (for tests and
  // diagnostics): an idle transport does not wake.
  std::uint64_t passes() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace net
