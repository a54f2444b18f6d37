#include <net/exchange.h>

#include <asio/experimental/concurrent_channel.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <deque>
#include <mutex>
#include <optional>

namespace net {

namespace {
// A wake-up only; the data lives in State. (A one-argument signature trips an asio 1.22 ambiguity.)
using Doorbell = asio::experimental::concurrent_channel<void(std::error_code, bool)>;
}  // namespace

struct Exchange::State : ResponseHandler {
  State(asio::any_io_executor ex, Options o) : doorbell(std::move(ex), 1), options(o) {}

  Doorbell doorbell;
  const Options options;

  std::mutex mu;
  std::optional<ResponseHead> head;
  std::deque<std::string> pieces;  // as they arrived
  std::size_t buffered = 0;        // their bytes
  bool complete = false;           // no more data will come
  std::optional<Failure> failure;
  bool paused = false;

  void ring() { doorbell.try_send(std::error_code{}, true); }

  // The head and the data of one pass wake the reader once, at its end (on_flush), so a small
  // answer is seen whole with its head; the completion wakes it at once.
  void on_head(ResponseHead h) override {
    std::lock_guard lock(mu);
    if (complete) return;
    head = std::move(h);
  }
  void on_flush() override { ring(); }
  bool on_data(std::string_view bytes) override {
    {
      std::lock_guard lock(mu);
      if (complete) return true;
      if (buffered >= options.high_water) {
        // The reader is behind: the transfer waits until it has taken what is here.
        paused = true;
        return false;
      }
      pieces.emplace_back(bytes);
      buffered += bytes.size();
    }
    return true;
  }
  void on_complete(std::optional<Failure> f) override {
    {
      std::lock_guard lock(mu);
      if (complete) return;
      complete = true;
      failure = std::move(f);
    }
    ring();
  }
};

std::shared_ptr<Exchange> Exchange::start(std::shared_ptr<Transport> transport, Request request,
                                          asio::any_io_executor executor, Options options) {
  std::shared_ptr<Exchange> x(new Exchange());
  x->transport_ = std::move(transport);
  if (options.high_water == 0) options.high_water = 1;
  x->state_ = std::make_shared<State>(std::move(executor), options);
  x->id_ = x->transport_->start(std::move(request), x->state_);
  return x;
}

Exchange::~Exchange() {
  // The transport's thread may still hold the state as its handler (a cancelled exchange is
  // complete here before the transport has heard of it), and the state's doorbell belongs to the
  // executor's context: let the transport finish with it now, so the last owner is never that
  // thread, perhaps after the executor's context has gone.
  transport_->cancel_and_release(id_);
}

void Exchange::cancel() {
  {
    std::lock_guard lock(state_->mu);
    if (state_->complete) return;
    state_->complete = true;
    state_->failure = Failure{FailureKind::cancelled, {}, "cancelled"};
    state_->pieces.clear();
    state_->buffered = 0;
  }
  state_->ring();
  transport_->cancel(id_);
}

asio::awaitable<Fallible<ResponseHead>> Exchange::head() {
  for (;;) {
    {
      std::lock_guard lock(state_->mu);
      if (state_->head) co_return *state_->head;
      if (state_->complete)
        co_return state_->failure ? *state_->failure : Failure{FailureKind::send, {}, "no response head"};
    }
    co_await state_->doorbell.async_receive(asio::use_awaitable);
  }
}

std::optional<Fallible<Piece>> Exchange::take() {
  bool resume = false;
  std::optional<Fallible<Piece>> out;
  {
    std::lock_guard lock(state_->mu);
    if (!state_->pieces.empty()) {
      Piece p;
      if (state_->pieces.size() == 1) {
        p.bytes = std::move(state_->pieces.front());
        state_->pieces.clear();
      } else if (state_->options.coalesce) {
        // Sized once: a megabyte arrives as some sixty pieces.
        p.bytes.reserve(state_->buffered);
        for (const auto& piece : state_->pieces) p.bytes += piece;
        state_->pieces.clear();
      } else {
        p.bytes = std::move(state_->pieces.front());
        state_->pieces.pop_front();
      }
      state_->buffered -= p.bytes.size();
      // A body that is complete says so with its last bytes: no extra read for the end.
      p.end = state_->pieces.empty() && state_->complete && !state_->failure;
      out.emplace(std::move(p));
      if (state_->paused && !state_->complete && state_->buffered < state_->options.high_water) {
        state_->paused = false;
        resume = true;
      }
    } else if (state_->complete) {
      if (state_->failure) out.emplace(*state_->failure);
      else out.emplace(Piece{{}, true});
    }
  }
  if (resume) transport_->resume(id_);
  return out;
}

Fallible<Piece> Exchange::poll() {
  auto p = take();
  if (p) return std::move(*p);
  return Piece{};
}

asio::awaitable<Fallible<Piece>> Exchange::next() {
  for (;;) {
    if (auto p = take()) co_return std::move(*p);
    co_await state_->doorbell.async_receive(asio::use_awaitable);
  }
}

asio::awaitable<Fallible<std::string>> Exchange::rest() {
  std::string all;
  for (;;) {
    auto piece = co_await next();
    if (!piece) co_return piece.failure();
    if (all.empty()) all = std::move(piece->bytes);
    else all += piece->bytes;
    if (piece->end) co_return all;
  }
}

asio::awaitable<Fallible<Response>> fetch(std::shared_ptr<Transport> transport, Request request) {
  auto ex = co_await asio::this_coro::executor;
  auto x = Exchange::start(std::move(transport), std::move(request), ex);
  auto head = co_await x->head();
  if (!head) co_return head.failure();
  auto body = co_await x->rest();
  if (!body) co_return body.failure();
  co_return Response{std::move(head).value(), std::move(body).value()};
}

}  // namespace net
