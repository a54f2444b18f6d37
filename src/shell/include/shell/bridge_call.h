#pragma once
// Reading the calls a page sends over the bridge, and handing them to the application in the
// order they came.
//
// A call arrives as JSON text, {"cmd": name, "args": {...}}. Byte arguments (a Uint8Array, an
// ArrayBuffer or any other ArrayBuffer view anywhere in `args`) do not travel inside the text:
// the page's bridge uploads their bytes first (see UploadStore) and writes a marker object
// {"\u0000bytes": i} in their place, i counting the byte arguments of the call from 0. Reading
// the call puts part i back where its marker stood, as a binary JSON value
// (base::Json::binary_t), so a handler gets the bytes themselves:
//   - rows of a command table (the program's or a plugin's) declare the argument as `Bytes`
//     (arg<Bytes>("contents")); the same reader still accepts a plain array of numbers 0-255;
//   - other code may take `args[key]` and check is_binary():
//     `std::move(args[key].get_binary())` is a std::vector<std::uint8_t> it may keep.
// A byte value in a reply or an event payload is written out as an array of numbers, unless
// the reply sends it apart (Responder::resolve_json_text with parts, read back by read_reply).
#include <base/json.h>
#include <base/result.h>
#include <shell/invocation.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

class App;

// Argument values nested deeper than this are refused when the call is read, before anything
// copies or walks them (a deep array would otherwise overflow the stack of whoever does).
inline constexpr std::size_t kMaxArgumentDepth = 128;
// The key of the marker object that stands for one byte argument.
inline constexpr std::string_view kBytesMarker{"\0bytes", 6};

struct CallMessage {
  std::string command;
  base::Json args = base::Json::object();
};

// Reads one call. Objects with many keys are read in linear time (the ordered object type's own
// insert is linear, so a 100,000-key argument took quadratic time). Errors are the call's one
// reply: "malformed call: expected {cmd, args}", or for nesting deeper than kMaxArgumentDepth
// the argument error "invalid args `KEY` for command `CMD`: nesting deeper than 128 levels".
base::Result<CallMessage> read_call(std::string_view text, ByteParts parts = {});

// The calls of one page, dispatched to App::handle_invocation on the main thread in the order
// they arrived. A small call is read at once; a large one (over kReadInlineBytes of text or
// with byte parts) is read on the worker pool, and the calls behind it wait for their turn, so
// no page can hold up the main thread with what it sends. Main thread only.
class CallQueue {
 public:
  static constexpr std::size_t kReadInlineBytes = 64 * 1024;

  explicit CallQueue(App& app) : app_(app), state_(std::make_shared<State>()) {}
  CallQueue(const CallQueue&) = delete;
  CallQueue& operator=(const CallQueue&) = delete;
  ~CallQueue();

  // `window` is the calling window; a call whose window is gone by its turn is dropped (its
  // responder then rejects on its own).
  void push(std::string text, ByteParts parts, std::weak_ptr<Window> window, Responder reply);
  std::size_t waiting() const { return state_->entries.size(); }

 private:
  struct Entry {
    std::weak_ptr<Window> window;
    Responder reply;
    std::optional<base::Result<CallMessage>> read;
  };
  struct State {
    std::deque<std::shared_ptr<Entry>> entries;
    bool dispatching = false;
  };
  static void deliver(App& app, Entry& entry);
  static void drain(App& app, const std::shared_ptr<State>& state);

  App& app_;
  std::shared_ptr<State> state_;
};

// A reply's value from its JSON text and the parts its markers stand for, each marker replaced by
// its part as a binary value (a part goes to its first marker; other objects stay as they are).
// Discarded when the text does not parse.
base::Json read_reply(std::string_view text, ByteParts parts);

// 128 bits from the kernel's random source, as hex: a page cannot guess another window's token.
std::string random_token();

// Bytes held for one window's page under tokens it cannot guess (random_token), each taken once,
// and only by that window; what a window still holds when its page goes is let go with forget.
class WindowBytes {
 public:
  using Clock = std::chrono::steady_clock;

  // Keeps `bytes` for `window` until `expires` and returns the token that takes them.
  std::string put(std::string_view window, std::vector<std::uint8_t> bytes,
                  Clock::time_point expires = Clock::time_point::max());
  std::optional<std::vector<std::uint8_t>> take(std::string_view window, std::string_view token);
  void forget(std::string_view window);
  // Lets go of everything whose time ran out by `now`.
  void forget_expired(Clock::time_point now);
  std::size_t pending_bytes() const { return pending_bytes_; }

 private:
  struct Held {
    std::string window;
    std::vector<std::uint8_t> bytes;
    Clock::time_point expires;
  };
  template <class Gone>
  void forget_where(Gone gone);
  std::map<std::string, Held, std::less<>> held_;  // by token
  std::size_t pending_bytes_ = 0;
};

// Bytes a page uploaded for the call it is about to make, held until that call claims them.
// Each upload belongs to the window whose page sent it and is claimed once, by its token.
class UploadStore {
 public:
  static constexpr std::size_t kMaxUploadBytes = std::size_t{512} << 20;  // one call's bytes
  static constexpr std::size_t kMaxPendingBytes = std::size_t{1} << 30;   // all unclaimed ones

  // Keeps `bytes` for `window` and returns the token that claims them.
  base::Result<std::string> put(std::string_view window, std::vector<std::uint8_t> bytes);
  base::Result<std::vector<std::uint8_t>> claim(std::string_view window, std::string_view token);
  // The window's page is gone: what it uploaded and never claimed goes too.
  void forget(std::string_view window) { uploads_.forget(window); }
  std::size_t pending_bytes() const { return uploads_.pending_bytes(); }

 private:
  WindowBytes uploads_;
};

// The bytes of replies that the pages fetch from the program's reply address, held until they do.
// Each belongs to the window whose call it answers and is taken once, by its token; one not
// taken within kLifetime is refused and let go at the next put or take (a page fetches its bytes
// as soon as the reply arrives; what a page that went away left goes with forget).
class ReplyBytesStore {
 public:
  using Clock = WindowBytes::Clock;
  static constexpr std::chrono::seconds kLifetime{30};

  // Keeps `bytes` for `window` and returns the token that takes them.
  std::string put(std::string_view window, std::vector<std::uint8_t> bytes, Clock::time_point now = Clock::now());
  std::optional<std::vector<std::uint8_t>> take(std::string_view window, std::string_view token,
                                                Clock::time_point now = Clock::now());
  // The window's page is gone: its bytes go too.
  void forget(std::string_view window) { replies_.forget(window); }
  std::size_t pending_bytes() const { return replies_.pending_bytes(); }

 private:
  WindowBytes replies_;
};

// Splits the bytes of one upload into the call's parts, by their sizes.
base::Result<ByteParts> split_parts(std::vector<std::uint8_t> bytes, const std::vector<std::size_t>& sizes);

}  // namespace shell
