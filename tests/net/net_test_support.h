#pragma once
// Runs the client's awaitables from plain test code.
#include <net/exchange.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/thread_pool.hpp>

#include <future>
#include <memory>

namespace net_test {

template <class T>
asio::awaitable<void> deliver_to(asio::awaitable<T> work, std::shared_ptr<std::promise<T>> out) {
  out->set_value(co_await std::move(work));
}

// Runs `work` on `pool` and waits for its value.
template <class T>
T run(asio::thread_pool& pool, asio::awaitable<T> work) {
  auto p = std::make_shared<std::promise<T>>();
  auto f = p->get_future();
  asio::co_spawn(pool, deliver_to(std::move(work), p), asio::detached);
  return f.get();
}

}  // namespace net_test
