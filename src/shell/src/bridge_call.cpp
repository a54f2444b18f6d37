/*
 * Turns the text and bytes a page sends into calls for the app, and holds bytes that travel apart
 * from the text. CallQueue::push has read_call parse small calls at once and large ones on a
 * worker; drain then hands the results to App::handle_invocation in arrival order. CallBuilder
 * puts byte parts in place of their markers while parsing, and read_reply does the same for
 * replies after parsing. The upload and reply stores both sit on WindowBytes, which hands out
 * tokens that work once and only for the window they were made for.
 */
#include <shell/bridge_call.h>

#include <base/log.h>
#include <shell/app.h>

#include <asio/post.hpp>

#include <functional>
#include <random>
#include <unordered_set>

namespace shell {
namespace {

using Json = base::Json;
using ObjectStorage = Json::object_t::Container;  // the ordered object's own vector of pairs

constexpr std::string_view kMalformed = "malformed call: expected {cmd, args}";
// An object keeps a hash of its keys once it has this many, so duplicate checks stay cheap.
constexpr std::size_t kIndexAbove = 16;

// Indices into an object's storage, hashed and compared by their keys; looked up by key text.
struct KeyHash {
  using is_transparent = void;
  // Points at the container, not its elements, so it survives the vector's growth. The Json value
  // keeps its object on the heap, so the container's address holds even if that value is moved.
  const ObjectStorage* storage;
  std::size_t operator()(std::size_t i) const { return std::hash<std::string_view>{}((*storage)[i].first); }
  std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};
struct KeyEqual {
  using is_transparent = void;
  const ObjectStorage* storage;
  // Comparing positions is enough, since insert does not store the same key twice.
  bool operator()(std::size_t a, std::size_t b) const { return a == b; }
  bool operator()(std::size_t a, std::string_view key) const { return (*storage)[a].first == key; }
  bool operator()(std::string_view key, std::size_t a) const { return (*storage)[a].first == key; }
};
using KeyIndex = std::unordered_set<std::size_t, KeyHash, KeyEqual>;

// Builds the call's value from the parser's events: containers are filled in place, objects
// append without the ordered object's linear duplicate search (a repeated key still replaces
// the earlier value in its place, as the ordinary parser does), and nesting is bounded.
class CallBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit CallBuilder(ByteParts& parts) : parts_(parts) {}

  bool null() { return place(Json(nullptr)); }
  bool boolean(bool v) { return place(Json(v)); }
  bool number_integer(number_integer_t v) { return place(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return place(Json(v)); }
  bool number_float(number_float_t v, const string_t&) { return place(Json(v)); }
  bool string(string_t& v) {
    // Remembered only for the depth error's text; it must be copied before `v` is moved into the
    // tree.
    if (frames_.size() == 1 && frames_[0].key == "cmd") command_ = v;
    return place(Json(std::move(v)));
  }
  bool binary(binary_t& v) { return place(Json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(Json::object(), true); }
  bool start_array(std::size_t) { return open(Json::array(), false); }
  bool key(string_t& k) {
    frames_.back().key = std::move(k);
    // Tracks which argument is being read, so that a depth error can name it.
    if (frames_.back().args) arg_key_ = frames_.back().key;
    return true;
  }
  // Markers are replaced on closing, because only then is it known that the object has a single
  // key.
  bool end_object() {
    Frame& f = frames_.back();
    replace_marker(*f.value);
    frames_.pop_back();
    return true;
  }
  bool end_array() {
    frames_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    // Keeps an error that was recorded earlier.
    if (!error_) error_ = std::string("malformed call: ") + e.what();
    return false;
  }

  Json& root() { return root_; }
  const std::optional<std::string>& error() const { return error_; }

 private:
  struct Frame {
    // Stays valid while the frame is open: the parent gets no further element until this child
    // closes, so its storage does not reallocate.
    Json* value;
    bool object;
    bool args;                        // the call's own `args` object
    std::string key;                  // the key of the value being read (objects)
    std::unique_ptr<KeyIndex> index;  // objects with many keys
  };

  bool open(Json container, bool object) {
    // With a limit of 3, five containers may be open at once: the call, `args` and three levels
    // inside. Opening a sixth stops the parse.
    if (frames_.size() >= kMaxArgumentDepth + 2) {  // the call object and `args` come first
      error_ = depth_error();
      return false;
    }
    // Must be worked out before insert, which moves the key out of the parent frame.
    const bool args = object && frames_.size() == 1 && frames_[0].key == "args";
    Json* at = insert(std::move(container));
    frames_.push_back(Frame{at, object, args, {}, nullptr});
    return true;
  }
  bool place(Json v) {
    insert(std::move(v));
    return true;
  }

  // Stores the value as root, array element or object member and returns its final address, which
  // open keeps in the new frame.
  Json* insert(Json v) {
    if (frames_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Frame& f = frames_.back();
    if (!f.object) {
      auto& array = f.value->get_ref<Json::array_t&>();
      array.push_back(std::move(v));
      return &array.back();
    }
    auto& storage = static_cast<ObjectStorage&>(f.value->get_ref<Json::object_t&>());
    if (auto existing = find(f, storage)) {
      // The repeated key keeps its first position but takes the last value: {"a":1,"b":2,"a":3}
      // becomes a=3, b=2.
      storage[*existing].second = std::move(v);
      return &storage[*existing].second;
    }
    storage.emplace_back(std::move(f.key), std::move(v));
    if (f.index) {
      f.index->insert(storage.size() - 1);
    } else if (storage.size() > kIndexAbove) {
      // Reached with the 17th key: the positions stored so far are indexed in one go, and later
      // keys are added one by one above.
      f.index = std::make_unique<KeyIndex>(storage.size() * 2, KeyHash{&storage}, KeyEqual{&storage});
      for (std::size_t i = 0; i < storage.size(); ++i) f.index->insert(i);
    }
    return &storage.back().second;
  }

  static std::optional<std::size_t> find(const Frame& f, const ObjectStorage& storage) {
    if (f.index) {
      auto it = f.index->find(std::string_view(f.key));
      if (it == f.index->end()) return std::nullopt;
      return *it;
    }
    for (std::size_t i = 0; i < storage.size(); ++i) {
      if (storage[i].first == f.key) return i;
    }
    return std::nullopt;
  }

  // {"\u0000bytes": i} with a part i not yet used becomes that part's bytes.
  void replace_marker(Json& object) {
    if (parts_.empty() || object.size() != 1) return;
    auto it = object.begin();
    if (it.key() != kBytesMarker || !it.value().is_number_unsigned()) return;
    const auto i = it.value().get<std::uint64_t>();
    // The first use moved the bytes away, so a repeated or out-of-range index leaves the marker as
    // an ordinary object.
    if (i >= parts_.size() || used_.count(i)) return;
    used_.insert(i);
    object = Json::binary(std::move(parts_[i]));
  }

  std::string depth_error() const {
    const std::string why = "nesting deeper than " + std::to_string(kMaxArgumentDepth) + " levels";
    if (!arg_key_) return "malformed call: " + why;
    return "invalid args `" + *arg_key_ + "` for command `" + command_ + "`: " + why;
  }

  // A reference to the caller's parts, whose buffers are moved out as markers are met; they must
  // outlive the builder.
  ByteParts& parts_;
  Json root_;
  std::vector<Frame> frames_;
  std::optional<std::string> error_;
  std::string command_;
  std::optional<std::string> arg_key_;
  std::unordered_set<std::uint64_t> used_;
};

}  // namespace

// Gives 32 hex digits, eight from each of four random 32-bit words, lowest digit first: 0x1234abcd
// becomes "dcba4321".
std::string random_token() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device device;
  std::string token;
  for (int word = 0; word < 4; ++word) {
    std::uint32_t bits = device();
    for (int i = 0; i < 8; ++i, bits >>= 4) token.push_back(kHex[bits & 15]);
  }
  return token;
}

base::Result<CallMessage> read_call(std::string_view text, ByteParts parts) {
  CallBuilder builder(parts);
  // The `true` makes the parser refuse text after the value, and the `false` makes it refuse
  // comments.
  const bool ok = Json::sax_parse(text, &builder, Json::input_format_t::json, true, false);
  if (!ok || builder.error()) return base::Error{builder.error().value_or(std::string(kMalformed))};
  Json& root = builder.root();
  if (!root.is_object()) return base::Error{std::string(kMalformed)};
  auto cmd = root.find("cmd");
  if (cmd == root.end() || !cmd->is_string()) return base::Error{std::string(kMalformed)};
  CallMessage call;
  call.command = std::move(cmd->get_ref<std::string&>());
  // Missing or null `args` leave the message's default in place; keys other than `cmd` and `args`
  // are ignored.
  if (auto args = root.find("args"); args != root.end() && !args->is_null()) call.args = std::move(*args);
  return call;
}

// Text that cannot be parsed comes back as a discarded value rather than an exception, so the
// caller has to check for it.
base::Json read_reply(std::string_view text, ByteParts parts) {
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded() || parts.empty()) return value;
  // Every container is looked into once, without recursion, in the text's order (children go on
  // the stack last first): a part goes to its first marker.
  std::vector<Json*> open{&value};
  std::vector<bool> used(parts.size(), false);
  while (!open.empty()) {
    Json* v = open.back();
    open.pop_back();
    if (v->is_object() && v->size() == 1) {
      auto it = v->begin();
      if (it.key() == kBytesMarker && it.value().is_number_unsigned()) {
        const auto i = it.value().get<std::uint64_t>();
        if (i < parts.size() && !used[i]) {
          used[i] = true;
          *v = Json::binary(std::move(parts[i]));
          // The value is now binary and has no children to visit. Other pending pointers stay
          // valid, because none of them points inside the object just replaced.
          continue;
        }
      }
    }
    if (v->is_structured())
      for (auto it = v->rbegin(); it != v->rend(); ++it) open.push_back(&*it);
  }
  return value;
}

// ---- CallQueue ----

CallQueue::~CallQueue() {
  // Calls still being read are dropped with the page; their responders reject on their own.
  state_->entries.clear();
}

// A small call with nothing ahead of it is delivered at once. Behind a waiting call it is queued
// already read, and any byte parts make a call large however short its text.
void CallQueue::push(std::string text, ByteParts parts, std::weak_ptr<Window> window, Responder reply) {
  const bool large = text.size() > kReadInlineBytes || !parts.empty();
  auto entry = std::make_shared<Entry>(Entry{std::move(window), std::move(reply), std::nullopt});
  if (!large) {
    entry->read.emplace(read_call(text));
    if (state_->entries.empty()) return deliver(app_, *entry);  // nothing waits ahead of it
    state_->entries.push_back(std::move(entry));
    return drain(app_, state_);
  }
  // Queued before the worker starts, so its place in the order is fixed however long the parsing
  // takes.
  state_->entries.push_back(entry);
  std::weak_ptr<State> weak_state = state_;
  App* app = &app_;
  asio::post(app_.runtime().executor(),
             [app, weak_state, entry, text = std::move(text), parts = std::move(parts)]() mutable {
               auto read = std::make_shared<base::Result<CallMessage>>(read_call(text, std::move(parts)));
               // Dropped if the loop has ended; the entry's responder then rejects.
               app->main_thread().post([app, weak_state, entry, read] {
                 // The worker parses into a separate result and only the main loop fills the
                 // entry, so drain can look at it without a lock.
                 entry->read.emplace(std::move(*read));
                 if (auto state = weak_state.lock()) drain(*app, state);
                 // The call's text and bytes are gone by now; so is, soon, what its handler made.
                 app->runtime().trim_memory_soon();
               });
             });
}

// Needs an entry whose `read` is set, and uses it up. Text that failed to parse is answered here
// and does not reach the app.
void CallQueue::deliver(App& app, Entry& entry) {
  auto window = entry.window.lock();
  if (!window) return;  // the page is gone; dropping the responder answers the call
  auto& read = *entry.read;
  if (!read) return entry.reply.reject(read.message());
  Invocation inv;
  inv.command = std::move(read->command);
  inv.payload = std::move(read->args);
  inv.window = std::move(window);
  inv.reply = std::move(entry.reply);
  app.handle_invocation(std::move(inv));
}

// Stops at the first entry still being read. If large call A is followed by small call B, B waits;
// once A's result arrives, both go out in order in the same pass.
void CallQueue::drain(App& app, const std::shared_ptr<State>& state) {
  if (state->dispatching) return;  // a call dispatched below queued another: the loop takes it
  state->dispatching = true;
  while (!state->entries.empty() && state->entries.front()->read) {
    // Taken off the queue before delivery, since the handler may push further calls.
    auto entry = std::move(state->entries.front());
    state->entries.pop_front();
    deliver(app, *entry);
  }
  state->dispatching = false;
}

// ---- WindowBytes ----

std::string WindowBytes::put(std::string_view window, std::vector<std::uint8_t> bytes, Clock::time_point expires) {
  std::string token = random_token();
  // Counted before the move below empties `bytes`.
  pending_bytes_ += bytes.size();
  held_.emplace(token, Held{std::string(window), std::move(bytes), expires});
  return token;
}

// A token of another window is answered like an unknown one, and its bytes stay for their owner.
// Success removes the entry, so a token works once.
std::optional<std::vector<std::uint8_t>> WindowBytes::take(std::string_view window, std::string_view token) {
  auto it = held_.find(token);
  if (it == held_.end() || it->second.window != window) return std::nullopt;
  std::vector<std::uint8_t> bytes = std::move(it->second.bytes);
  pending_bytes_ -= bytes.size();
  held_.erase(it);
  return bytes;
}

// Keeps pending_bytes_ in step with what is erased; UploadStore::put bases its limit on that
// total.
template <class Gone>
void WindowBytes::forget_where(Gone gone) {
  for (auto it = held_.begin(); it != held_.end();) {
    if (gone(it->second)) {
      pending_bytes_ -= it->second.bytes.size();
      it = held_.erase(it);
    } else {
      ++it;
    }
  }
}

void WindowBytes::forget(std::string_view window) {
  forget_where([window](const Held& h) { return h.window == window; });
}

void WindowBytes::forget_expired(Clock::time_point now) {
  // An entry whose expiry equals `now` already counts as expired.
  forget_where([now](const Held& h) { return h.expires <= now; });
}

// ---- UploadStore ----

base::Result<std::string> UploadStore::put(std::string_view window, std::vector<std::uint8_t> bytes) {
  if (bytes.size() > kMaxUploadBytes)
    return base::err("the call's bytes are too large (", std::to_string(bytes.size()), " bytes; at most ",
                     std::to_string(kMaxUploadBytes), ")");
  // Bounds the total waiting across all windows; reaching the limit exactly is still allowed.
  if (pending_bytes() + bytes.size() > kMaxPendingBytes) return base::err("too many bytes are waiting for their calls");
  return uploads_.put(window, std::move(bytes));
}

// An unknown token, another window's token and one already claimed all give this same error.
base::Result<std::vector<std::uint8_t>> UploadStore::claim(std::string_view window, std::string_view token) {
  auto bytes = uploads_.take(window, token);
  if (!bytes) return base::err("the call's bytes were not uploaded");
  return std::move(*bytes);
}

base::Result<ByteParts> split_parts(std::vector<std::uint8_t> bytes, const std::vector<std::size_t>& sizes) {
  std::size_t total = 0;
  for (auto s : sizes) {
    // `total` does not exceed the buffer's size, so the subtraction cannot wrap, and comparing
    // this way avoids overflow in total + s. For 10 bytes, sizes 4 and 7 fail because 7 > 6.
    if (s > bytes.size() - total) return base::err("the call's bytes do not match their sizes");
    total += s;
  }
  // Refuses leftover bytes: sizes 4 and 5 for 10 bytes get this far but leave one over.
  if (total != bytes.size()) return base::err("the call's bytes do not match their sizes");
  ByteParts parts;
  // A single part is the whole buffer, so it is moved rather than copied.
  if (sizes.size() == 1) {
    parts.push_back(std::move(bytes));
    return parts;
  }
  std::size_t at = 0;
  for (auto s : sizes) {
    parts.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + s));
    at += s;
  }
  return parts;
}

// ---- ReplyBytesStore ----

std::string ReplyBytesStore::put(std::string_view window, std::vector<std::uint8_t> bytes, Clock::time_point now) {
  // Expired replies are cleared on each put and take, so no timer is needed.
  replies_.forget_expired(now);
  return replies_.put(window, std::move(bytes), now + kLifetime);
}

std::optional<std::vector<std::uint8_t>> ReplyBytesStore::take(std::string_view window, std::string_view token,
                                                               Clock::time_point now) {
  // Cleared before the lookup, so a reply past its lifetime is not handed out even for a matching
  // token.
  replies_.forget_expired(now);
  return replies_.take(window, token);
}

}  // namespace shell
