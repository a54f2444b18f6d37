#pragma once
// One call from a page and its one-shot reply.
#include <base/json.h>
#include <shell/window.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace shell {

// Byte values that travel beside a call's or a reply's JSON text (see shell/bridge_call.h).
using ByteParts = std::vector<std::vector<std::uint8_t>>;

// Exactly one reply per call: the first resolve/resolve_json_text/reject wins, later ones are
// ignored, and a Responder dropped without replying rejects with "the command handler dropped its
// reply". Replies may be made from any thread; the backend hands them to the main thread.
class Responder {
 public:
  using Sink = std::function<void(bool ok, base::Json value_or_error_text)>;
  // Takes a successful reply that is already JSON text, to pass on as it is, with the bytes
  // its markers stand for.
  using TextSink = std::function<void(std::string json_text, ByteParts parts)>;
  static constexpr std::string_view kDroppedText = "the command handler dropped its reply";

  Responder() = default;
  explicit Responder(Sink sink);
  // `on_drop` runs instead of the sink when the responder is dropped without a reply (the
  // dispatcher uses it to report a throwing handler's own message rather than the drop).
  Responder(Sink sink, std::function<void()> on_drop);
  // With `text_sink`, resolve_json_text hands its text there (`on_drop` may be empty).
  Responder(Sink sink, std::function<void()> on_drop, TextSink text_sink);
  ~Responder();
  Responder(Responder&&) noexcept;
  Responder& operator=(Responder&&) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  void resolve(base::Json value);
  // Resolves with the value that `json_text` (one JSON text) holds, without the caller building
  // it: a large reply (many rows) goes to the page as the text it already is. A responder
  // without a text sink parses the text and resolves with the value; text that does not parse
  // rejects.
  // With `parts`, the text holds a marker {"\u0000bytes": i} where part i stands (as a call's
  // text does, see shell/bridge_call.h): the page gets a Uint8Array there, and the bytes are
  // never written out as text. A responder without a text sink resolves with the value, each
  // marker replaced by its part as a binary value.
  void resolve_json_text(std::string json_text, ByteParts parts = {});
  void reject(std::string message);
  bool replied() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

struct Invocation {
  std::string command;
  // A JSON object of arguments, or a raw byte body (no command of ours takes one).
  std::variant<base::Json, std::vector<std::uint8_t>> payload = base::Json::object();
  WindowPtr window;  // the window whose page made the call
  Responder reply;

  bool has_json() const { return payload.index() == 0; }
  const base::Json& args() const;  // an empty object when the payload is bytes
};

}  // namespace shell
