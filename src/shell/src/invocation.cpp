/*
 * Delivers at most one reply per call. resolve(), resolve_json_text() and reject() go through
 * Shared::take(), which hands the sinks to the first caller and refuses later ones. If the shared
 * state is destroyed without a reply, its destructor runs on_drop or, when there is none, reports
 * failure through the sink.
 */
#include <shell/invocation.h>

#include <shell/bridge_call.h>

#include <mutex>

namespace shell {

struct Responder::Shared {
  std::mutex mu;
  bool replied = false;
  Sink sink;
  TextSink text_sink;
  std::function<void()> on_drop;

  // Takes the sinks when this is the first reply.
  bool take(Sink& s, TextSink& t) {
    // The sinks are moved out under the lock but called after its release, so a sink can call
    // replied() without a deadlock.
    std::lock_guard lock(mu);
    if (replied) return false;
    replied = true;
    s = std::move(sink);
    t = std::move(text_sink);
    return true;
  }

  ~Shared() {
    if (replied) return;
    if (on_drop) {
      on_drop();
    } else if (sink) {
      sink(false, base::Json(std::string(kDroppedText)));
    }
  }
};

Responder::Responder(Sink sink) : shared_(std::make_shared<Shared>()) { shared_->sink = std::move(sink); }

Responder::Responder(Sink sink, std::function<void()> on_drop) : Responder(std::move(sink)) {
  shared_->on_drop = std::move(on_drop);
}

Responder::Responder(Sink sink, std::function<void()> on_drop, TextSink text_sink)
    : Responder(std::move(sink), std::move(on_drop)) {
  shared_->text_sink = std::move(text_sink);
}

Responder::~Responder() = default;
Responder::Responder(Responder&&) noexcept = default;
Responder& Responder::operator=(Responder&&) noexcept = default;

void Responder::resolve(base::Json value) {
  if (!shared_) return;
  Sink sink;
  TextSink text_sink;
  if (shared_->take(sink, text_sink) && sink) sink(true, std::move(value));
}

void Responder::resolve_json_text(std::string json_text, ByteParts parts) {
  if (!shared_) return;
  Sink sink;
  TextSink text_sink;
  if (!shared_->take(sink, text_sink)) return;
  // A text sink gets the text unparsed. Only the fallback to the plain sink parses it and turns
  // invalid JSON into a failure.
  if (text_sink) return text_sink(std::move(json_text), std::move(parts));
  if (!sink) return;
  auto value = read_reply(json_text, std::move(parts));
  if (value.is_discarded()) return sink(false, base::Json("the reply is not valid JSON"));
  sink(true, std::move(value));
}

void Responder::reject(std::string message) {
  if (!shared_) return;
  Sink sink;
  TextSink text_sink;
  if (shared_->take(sink, text_sink) && sink) sink(false, base::Json(std::move(message)));
}

bool Responder::replied() const {
  // A moved-from responder has no state and counts as replied; its reply methods do nothing.
  if (!shared_) return true;
  std::lock_guard lock(shared_->mu);
  return shared_->replied;
}

const base::Json& Invocation::args() const {
  static const base::Json empty = base::Json::object();
  if (const auto* j = std::get_if<base::Json>(&payload)) return *j;
  // Any other payload kind reads as an empty object, static so that the returned reference stays
  // valid.
  return empty;
}

}  // namespace shell
