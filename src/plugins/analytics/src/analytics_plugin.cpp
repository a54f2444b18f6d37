/*
 * Registers three page commands and posts accepted events to the configured host as JSON. A
 * capture passes the list of permitted events, then the project-key check, and only then is a body
 * built and handed to a coroutine, which waits for the HTTP answer and settles the page's reply.
 * The id is made at the first need and then kept, so get_distinct_id and the posted events share
 * one value. Anything the coroutine needs is moved or copied into it, because capture returns
 * before the answer arrives.
 */
#include <plugins/analytics.h>

#include <base/log.h>
#include <base/text.h>
#include <net/exchange.h>
#include <shell/app.h>

#include <sodium.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>

namespace plugins {

namespace {
constexpr std::string_view kModule = "plugins::analytics";
constexpr std::string_view kFailed = "Failed to send analytics event: ";

// Needs 16 readable bytes and gives 36 characters. The dashes fall before bytes 4, 6, 8 and 10,
// which makes the 8-4-4-4-12 grouping; no version or variant bits are set, so the result only has
// the shape of a UUID.
std::string hex_uuid(const unsigned char* bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    // High half first, so the byte 0x3f becomes "3f".
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0xf];
  }
  return out;
}

// ISO 8601 in UTC with milliseconds. Seconds and milliseconds come from the same clock reading, so
// they cannot disagree at the turn of a second.
std::string utc_now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  // The remainder keeps the part within the second: 1700000000123 ms gives 123.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  // Fills the caller's struct, where gmtime would use a buffer shared between threads. tm_year
  // counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024-01.
  gmtime_r(&t, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

// Parameters are taken by value because the coroutine's frame outlives the call that starts it.
// Each path out settles the reply once.
shell::Task<void> post(std::shared_ptr<net::Transport> transport, net::Request request, std::string event,
                       shell::Responder reply) {
  auto response = co_await net::fetch(transport, std::move(request));
  // No HTTP answer at all; the transport's description goes into the page's message.
  if (!response) {
    base::log::debug(kModule, "event not sent", {{"event", event}, {"error", response.failure().description()}});
    co_return reply.reject(std::string(kFailed) + response.failure().description());
  }
  // An answer outside 200 to 299 counts as a failure: 204 passes, 404 rejects with "the analytics
  // host answered 404".
  if (response->head.status < 200 || response->head.status >= 300) {
    base::log::debug(kModule, "event refused", {{"event", event}, {"status", response->head.status}});
    co_return reply.reject(std::string(kFailed) + "the analytics host answered " +
                           std::to_string(response->head.status));
  }
  base::log::debug(kModule, "event sent", {{"event", event}});
  reply.resolve(nullptr);
}

// What `capture` sends: {event, properties?}.
struct CaptureRequest {
  std::string event;
  // Stays an empty map when the page leaves the field out, so the body has a "properties" object
  // either way.
  base::Json properties = base::Json::object();
};

}  // namespace
}  // namespace plugins

// Namespace plugins is closed around this because a shell template cannot be specialized from
// inside it. It has to come before the plugin's constructor, which uses arg<CaptureRequest>.
template <>
struct shell::WireReader<plugins::CaptureRequest> {
  static base::Result<plugins::CaptureRequest> read(const Json& v) {
    BASE_TRY_VOID(expect_record(v, "CaptureRequest"));
    plugins::CaptureRequest out;
    BASE_TRY(out.event, read_field<std::string>(v, "event"));
    BASE_TRY(auto properties, read_field<std::optional<Json>>(v, "properties"));
    if (properties) out.properties = std::move(*properties);
    // Checked after the default is in place, so an omitted field passes while a list such as [1,
    // 2] is refused with the field's name in front.
    if (!out.properties.is_object()) return base::err("properties: ", invalid_type(out.properties, "a map").message);
    return out;
  }
};

namespace plugins {
namespace {

class AnalyticsPlugin final : public shell::Plugin {
 public:
  // Trailing slashes are stripped so that appending "/capture/" gives exactly one slash: a host
  // ending in "//" loses both. get_config reports the stripped form too.
  AnalyticsPlugin(AnalyticsSettings settings, MachineIdReader machine_id, std::shared_ptr<net::Transport> transport)
      : settings_(std::move(settings)), machine_id_(std::move(machine_id)), transport_(std::move(transport)) {
    while (settings_.host.ends_with('/')) settings_.host.pop_back();
    // The plugin lives as long as the application that dispatches to it.
    commands_.add_sync("get_config", [this](shell::CommandContext&) -> base::Result<base::Json> {
      return base::Json{{"apiHost", settings_.host}, {"enabled", enabled()}};
    });
    // Makes the id if no event has needed it yet, whether or not a project key is configured.
    commands_.add_sync("get_distinct_id", [this](shell::CommandContext&) -> base::Result<base::Json> {
      return base::Json(distinct_id());
    });
    // Deferred, because the reply is settled only after the network exchange.
    commands_.add_deferred("capture", shell::arg<CaptureRequest>("request"),
                           [this](shell::CommandContext& c, shell::Responder reply, CaptureRequest request) {
                             capture(*c.app, std::move(reply), std::move(request));
                           });
  }
  std::string_view name() const override { return "posthog"; }

 private:
  bool enabled() const { return !settings_.project_key.empty(); }

  // Read once: the machine id does not change while the program runs.
  const std::string& distinct_id() {
    // Callers arriving together wait for the first one, then see the finished id. An exception
    // inside would leave the flag unset, and the next call would try again.
    std::call_once(id_once_, [this] {
      // Calling an empty std::function throws, so an absent reader is turned into an error and
      // takes the same fallback as a failed read.
      auto id = machine_id_ ? machine_id_() : base::Result<std::string>(base::err("no machine-id source"));
      // The trimmed text is what gets tested and hashed: a trailing newline does not alter the id,
      // and whitespace alone counts as no id.
      if (id && !base::trim(*id).empty()) {
        id_ = distinct_id_for(base::trim(*id), settings_.app_id);
        return;
      }
      // Without a machine id the events still belong together for this run, and to nothing else.
      base::log::warn(kModule, "no machine id; using one for this run only", {{"error", id ? "empty" : id.message()}});
      unsigned char bytes[16];
      randombytes_buf(bytes, sizeof bytes);
      id_ = hex_uuid(bytes);
    });
    // The reference stays valid and unchanged for the plugin's life, since id_ is written only
    // inside the once block.
    return id_;
  }

  // The name is checked before the key, so a page sending an unlisted event gets the rejection
  // even where analytics is disabled.
  void capture(shell::App& app, shell::Responder reply, CaptureRequest request) {
    if (!settings_.events.count(request.event))
      return reply.reject(std::string(kFailed) + "\"" + request.event + "\" is not an event of this program");
    if (!enabled()) {
      // exchange returns the previous value, so only the first caller logs, even when two arrive
      // together.
      if (!said_disabled_.exchange(true))
        base::log::debug(kModule, "no analytics project key is configured; events are not sent");
      return reply.resolve(nullptr);
    }
    // The properties are moved into the body, but the event name is copied: the coroutine still
    // needs it for its log lines.
    base::Json body = {{"api_key", settings_.project_key},
                       {"event", request.event},
                       {"distinct_id", distinct_id()},
                       {"properties", std::move(request.properties)},
                       {"timestamp", utc_now()}};
    net::Request req;
    req.method = "POST";
    req.url = settings_.host + "/capture/";
    req.headers = {{"Content-Type", "application/json"}};
    req.body = body.dump();
    req.stall_timeout = std::chrono::seconds(15);
    app.runtime().spawn(post(transport_, std::move(req), std::move(request.event), std::move(reply)));
  }

  AnalyticsSettings settings_;
  MachineIdReader machine_id_;
  // Shared with each running post, which keeps the transport alive until its request ends.
  std::shared_ptr<net::Transport> transport_;
  std::once_flag id_once_;
  std::string id_;
  std::atomic<bool> said_disabled_{false};
};

}  // namespace

// Hashes twice: the application's context gives a key, and that key hashes the machine id. The
// same pair of inputs gives the same id on every run, while another application id gives an
// unrelated one.
std::string distinct_id_for(std::string_view machine_id, std::string_view app_id) {
  // A repeated sodium_init returns 1, so only a negative value is a failure; the result is then an
  // empty string.
  if (sodium_init() < 0) return {};
  // Part of the key: changing this text changes the id of every computer.
  const std::string context = "tavelin-analytics-id:" + std::string(app_id);
  unsigned char key[crypto_generichash_KEYBYTES];
  crypto_generichash(key, sizeof key, reinterpret_cast<const unsigned char*>(context.data()), context.size(), nullptr,
                     0);
  // 16 bytes fill the UUID form exactly and are the shortest output crypto_generichash accepts.
  unsigned char out[16];
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(machine_id.data()), machine_id.size(), key,
                     sizeof key);
  return hex_uuid(out);
}

std::unique_ptr<shell::Plugin> make_analytics_plugin(AnalyticsSettings settings, MachineIdReader machine_id,
                                                     std::shared_ptr<net::Transport> transport) {
  return std::make_unique<AnalyticsPlugin>(std::move(settings), std::move(machine_id), std::move(transport));
}

}  // namespace plugins
