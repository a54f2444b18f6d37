#pragma once
// Services: pages of the program's own that run out of sight, each in a web process of its own,
// for work that must be stoppable at once whatever it is doing. Ending a web process ends
// everything in it, WebAssembly that a worker's terminate() leaves running included.
//
// A window's page sends a service a request through the built-in `service` plugin:
//   plugin:service|request {name, message, limitMs}  ->  {timedOut: false, reply} | {timedOut: true}
// The service page defines `window.__service.handle(message)` and then fires the event
// "service-ready" on its window; the shell calls the handler once for each request, and what it
// returns (or the promise's value) is the reply. A request that has no
// reply when its limit passes is answered {timedOut: true}, the service's web process is ended,
// and the page loads again in a new one: requests still running there fail, requests that had not
// reached it yet go to the new one. A service whose page fails to load, or whose process ends by
// itself (a crash), fails the requests it holds and loads again on the next request.
//
// The service page has no bridge and no message handler: nothing it runs can call a command or
// reach a window. It gets only the messages of requests, and the program only its replies.
#include <base/json.h>
#include <base/result.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace shell {

class App;
struct ServiceConfig;

// The backend's half of a service: its page, out of sight, in a web process of its own. Made
// and used on the main thread; the events and every call's `done` run there too.
class ServiceView {
 public:
  struct Events {
    // The page has loaded and takes calls.
    std::function<void()> loaded;
    // The page did not load, or its web process ended without being asked to; `why` says which.
    std::function<void(std::string why)> failed;
  };
  using Done = std::function<void(base::Result<base::Json>)>;

  virtual ~ServiceView() = default;
  // Loads the page in a new web process, first ending the one it ran in, if any. Calls still
  // running there may get an error or nothing; the caller no longer waits for them.
  virtual void restart() = 0;
  // Hands one message to the page's handler; `done` runs at most once, with the reply or an
  // error text. Only after `loaded`.
  virtual void call(const base::Json& message, Done done) = 0;
};

// The service page's object with the `handle(message)` function, as a property of its window,
// and the event the page fires on its window once the object is there.
inline constexpr std::string_view kServiceGlobal = "__service";
inline constexpr std::string_view kServiceReadyEvent = "service-ready";

// A request's time limit, in milliseconds, is at least 1 and at most this.
inline constexpr std::chrono::milliseconds kMaxServiceLimit{10 * 60 * 1000};

}  // namespace shell
