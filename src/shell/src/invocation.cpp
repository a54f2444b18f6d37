#include <shell/invocation.h>

#include <mutex>

namespace shell {

struct Responder::Shared {
  std::mutex mu;
  bool replied = false;
  Sink sink;
  std::function<void()> on_drop;

  // Takes the sink when this is the first reply.
  Sink take() {
    std::lock_guard lock(mu);
    if (replied) return {};
    replied = true;
    return std::move(sink);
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

Responder::~Responder() = default;
Responder::Responder(Responder&&) noexcept = default;
Responder& Responder::operator=(Responder&&) noexcept = default;

void Responder::resolve(base::Json value) {
  if (!shared_) return;
  if (auto sink = shared_->take()) sink(true, std::move(value));
}

void Responder::reject(std::string message) {
  if (!shared_) return;
  if (auto sink = shared_->take()) sink(false, base::Json(std::move(message)));
}

bool Responder::replied() const {
  if (!shared_) return true;
  std::lock_guard lock(shared_->mu);
  return shared_->replied;
}

const base::Json& Invocation::args() const {
  static const base::Json empty = base::Json::object();
  if (const auto* j = std::get_if<base::Json>(&payload)) return *j;
  return empty;
}

}  // namespace shell
