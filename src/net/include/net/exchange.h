#pragma once
// One request as the run time's tasks see it: await the head, then the body whole or piece by
// piece. Pieces are buffered between the transport's thread and the reader; past `high_water`
// buffered bytes the transfer pauses until the reader catches up, so a slow reader never makes
// the program hold a whole large body.
#include <net/request.h>
#include <net/transport.h>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>

namespace net {

struct Piece {
  std::string bytes;
  bool end = false;  // the body is complete: these were its last bytes (possibly none)
};

struct Response {
  ResponseHead head;
  std::string body;
};

class Exchange {
 public:
  struct Options {
    std::size_t high_water = 1 << 20;
    // next() gives everything that came since the last read as one piece (fewest reads); off,
    // it gives the pieces one by one, as the client received them.
    bool coalesce = true;
  };

  // Starts the request at once. Awaiting continues on `executor`.
  static std::shared_ptr<Exchange> start(std::shared_ptr<Transport> transport, Request request,
                                         asio::any_io_executor executor, Options options);
  static std::shared_ptr<Exchange> start(std::shared_ptr<Transport> transport, Request request,
                                         asio::any_io_executor executor) {
    return start(std::move(transport), std::move(request), std::move(executor), Options{});
  }
  ~Exchange();  // cancels the transfer if it is still running
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // The response head, or the failure that came instead (builder, send, redirect, cancelled).
  asio::awaitable<Fallible<ResponseHead>> head();
  // The next bytes of the body (what came so far, or the next piece as it came; at least one
  // byte unless `end`), or a failure. Bytes that arrived before a failure are read first.
  asio::awaitable<Fallible<Piece>> next();
  // Without waiting: the bytes buffered now (possibly none), with `end` set when the body is
  // complete and nothing is left; a failure only once every buffered byte was taken.
  Fallible<Piece> poll();
  // The rest of the body at once.
  asio::awaitable<Fallible<std::string>> rest();
  // Ends the request at once: a head() or next() that waits returns the cancelled failure now,
  // without waiting for the transport's thread.
  void cancel();

  struct State;

 private:
  Exchange() = default;
  std::optional<Fallible<Piece>> take();
  std::shared_ptr<Transport> transport_;
  std::shared_ptr<State> state_;
  RequestId id_ = 0;
};

// Sends a request and reads its whole body: the one-shot form the service requests use.
asio::awaitable<Fallible<Response>> fetch(std::shared_ptr<Transport> transport, Request request);

}  // namespace net
