// The AudioHost of a PulseAudio sound server (also PipeWire's PulseAudio service).
// System audio is the monitor source of an output device (a sink); the microphone is a source
// that is not a monitor. Device ids are PulseAudio names, device names their descriptions.
#include <speaker/audio_host.h>
#include <speaker/linux/process_runner.h>

#include "pulse_context.h"

#include <base/log.h>

#include <algorithm>
#include <mutex>

namespace tavelin::speaker {
namespace {
using namespace std::chrono_literals;
using pulse::PulseContext;

constexpr std::string_view kModule = "tavelin::speaker";
constexpr auto kConnectTimeout = 5s;
constexpr auto kQueryTimeout = 5s;
constexpr auto kStreamTimeout = 5s;
constexpr std::uint32_t kFallbackRate = 48000;
// The sound server hands over a fragment about every 10 ms.
constexpr auto kFragment = 10ms;

struct ServerInfo {
  std::string default_sink;
  std::string default_source;
};
struct SinkInfo {
  std::string name, description, monitor;
  std::uint32_t rate = 0;
};
struct SourceInfo {
  std::string name, description;
  bool is_monitor = false;
  std::uint32_t rate = 0;
};

template <class T>
struct Collect {
  PulseContext* ctx;
  std::vector<T> items;
};

base::Result<ServerInfo> query_server(PulseContext& ctx, PulseContext::Lock& held) {
  struct State {
    PulseContext* ctx;
    ServerInfo info;
  } st{&ctx, {}};
  auto* op = pa_context_get_server_info(
      ctx.get(),
      [](pa_context*, const pa_server_info* i, void* ud) {
        auto* s = static_cast<State*>(ud);
        if (i) {
          s->info.default_sink = i->default_sink_name ? i->default_sink_name : "";
          s->info.default_source = i->default_source_name ? i->default_source_name : "";
        }
        s->ctx->signal();
      },
      &st);
  BASE_TRY_VOID(ctx.wait_operation(held, op, kQueryTimeout, "the sound-server information"));
  return st.info;
}

base::Result<std::vector<SinkInfo>> query_sinks(PulseContext& ctx, PulseContext::Lock& held) {
  Collect<SinkInfo> st{&ctx, {}};
  auto* op = pa_context_get_sink_info_list(
      ctx.get(),
      [](pa_context*, const pa_sink_info* i, int eol, void* ud) {
        auto* s = static_cast<Collect<SinkInfo>*>(ud);
        if (eol == 0 && i) {
          s->items.push_back({i->name ? i->name : "", i->description ? i->description : "",
                              i->monitor_source_name ? i->monitor_source_name : "", i->sample_spec.rate});
        }
        s->ctx->signal();
      },
      &st);
  BASE_TRY_VOID(ctx.wait_operation(held, op, kQueryTimeout, "the list of output devices"));
  return st.items;
}

base::Result<std::vector<SourceInfo>> query_sources(PulseContext& ctx, PulseContext::Lock& held) {
  Collect<SourceInfo> st{&ctx, {}};
  auto* op = pa_context_get_source_info_list(
      ctx.get(),
      [](pa_context*, const pa_source_info* i, int eol, void* ud) {
        auto* s = static_cast<Collect<SourceInfo>*>(ud);
        if (eol == 0 && i) {
          s->items.push_back({i->name ? i->name : "", i->description ? i->description : "",
                              i->monitor_of_sink != PA_INVALID_INDEX, i->sample_spec.rate});
        }
        s->ctx->signal();
      },
      &st);
  BASE_TRY_VOID(ctx.wait_operation(held, op, kQueryTimeout, "the list of input devices"));
  return st.items;
}

bool wants_default(const std::optional<std::string>& id) { return !id || id->empty() || *id == "default"; }

// --- the capture stream ---

// What the stream's callbacks reach; lives at a stable address until the stream is gone.
struct StreamCallbacks {
  pa_threaded_mainloop* loop;
  CaptureChannel* channel;
};

void on_stream_state(pa_stream* s, void* ud) {
  auto* cb = static_cast<StreamCallbacks*>(ud);
  const auto state = pa_stream_get_state(s);
  if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
    cb->channel->finish("the capture device was removed or the sound server went away");
  PulseContext::signal_cb(cb->loop);
}

// The audio thread: copy what the server delivered into the ring, nothing else.
void on_stream_read(pa_stream* s, std::size_t readable, void* ud) {
  auto* cb = static_cast<StreamCallbacks*>(ud);
  // `readable` is what the server delivered; reading exactly that spares a call per fragment
  // (each library call checks for a fork with a system call). Later data calls us again.
  while (readable > 0) {
    const void* data = nullptr;
    std::size_t len = 0;
    if (pa_stream_peek(s, &data, &len) < 0 || len == 0) return;
    // A hole (no data for `len` bytes) is dropped like data.
    if (data) cb->channel->push(std::span<const float>(static_cast<const float*>(data), len / sizeof(float)));
    pa_stream_drop(s);
    readable -= std::min(readable, len);
  }
}

class PulseCapture final : public CaptureDevice {
 public:
  PulseCapture(std::shared_ptr<PulseContext> ctx, std::shared_ptr<CaptureChannel> channel)
      : ctx_(std::move(ctx)), channel_(std::move(channel)), callbacks_{ctx_->loop(), channel_.get()} {}

  ~PulseCapture() override {
    if (!stream_) return;
    auto held = ctx_->lock();
    // Once the callbacks are cleared under the lock, the server's thread never reaches the channel.
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }

  base::Result<void> start(const CaptureTarget& target, const char* stream_name) {
    auto held = ctx_->lock();
    if (!ctx_->good_locked()) return base::err("the sound server went away");
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32LE;
    spec.rate = target.native_rate ? capture_rate_for(std::min<std::uint32_t>(target.native_rate, PA_RATE_MAX))
                                   : kFallbackRate;
    spec.channels = 1;  // the server mixes the device's channels down to mono
    pa_channel_map map;
    pa_channel_map_init_mono(&map);
    stream_ = pa_stream_new(ctx_->get(), stream_name, &spec, &map);
    if (!stream_) return base::err("Failed to create the capture stream: ", ctx_->error_text());
    pa_stream_set_state_callback(stream_, &on_stream_state, &callbacks_);
    pa_stream_set_read_callback(stream_, &on_stream_read, &callbacks_);

    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(-1);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    // Short fragments keep a chunk's completion close to its last sample. Fragments of a whole
    // hop (21 ms), even cut at chunk boundaries, halve this thread's wake-ups but make the
    // monitor hold audio longer: the end of speech was seen up to 10-16 ms later than now. The
    // capture task's wake-ups stay low either way: a quiet chunk, begun or not, may wait for
    // the next one.
    attr.fragsize = static_cast<std::uint32_t>(
        pa_usec_to_bytes(std::chrono::duration_cast<std::chrono::microseconds>(kFragment).count(), &spec));
    // DONT_MOVE: when the device goes, the capture ends instead of following some other device.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_, target.source.c_str(), &attr, flags) < 0)
      return base::err("Failed to connect the capture stream to ", target.source, ": ", ctx_->error_text());
    auto ready = ctx_->wait(
        held,
        [this] {
          const auto s = pa_stream_get_state(stream_);
          return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
        },
        kStreamTimeout, "the capture stream");
    if (!ready) return base::err("Failed to start the capture stream on ", target.source, ": ", ready.message());
    if (pa_stream_get_state(stream_) != PA_STREAM_READY)
      return base::err("Failed to start the capture stream on ", target.source, ": ", ctx_->error_text());
    const pa_sample_spec* actual = pa_stream_get_sample_spec(stream_);
    channel_->set_sample_rate(actual ? static_cast<double>(actual->rate) : static_cast<double>(spec.rate));
    return {};
  }

 private:
  std::shared_ptr<PulseContext> ctx_;
  std::shared_ptr<CaptureChannel> channel_;
  StreamCallbacks callbacks_;
  pa_stream* stream_ = nullptr;
};

class PulseAudioHost final : public AudioHost {
 public:
  base::Result<CaptureTarget> resolve_output(const std::optional<std::string>& device_id) override {
    BASE_TRY(auto ctx, context());
    auto held = ctx->lock();
    BASE_TRY(auto server, query_server(*ctx, held));
    BASE_TRY(auto sinks, query_sinks(*ctx, held));
    const SinkInfo* chosen = nullptr;
    auto by_name = [&](const std::string& name) -> const SinkInfo* {
      auto it = std::find_if(sinks.begin(), sinks.end(), [&](const SinkInfo& s) { return s.name == name; });
      return it == sinks.end() ? nullptr : &*it;
    };
    if (!wants_default(device_id)) {
      chosen = by_name(*device_id);
      if (!chosen)
        base::log::error(kModule, "[find_output_device_by_uid] No matching device found for UID: " + *device_id);
    }
    if (!chosen) {
      chosen = server.default_sink.empty() ? nullptr : by_name(server.default_sink);
      if (!chosen) return base::err("No default output device found");
    }
    if (chosen->monitor.empty()) return base::err("the output device ", chosen->name, " has no monitor source");
    return CaptureTarget{CaptureTarget::Kind::output, chosen->name, chosen->monitor, chosen->rate};
  }

  base::Result<CaptureTarget> resolve_input(const std::optional<std::string>& device_id) override {
    BASE_TRY(auto ctx, context());
    auto held = ctx->lock();
    BASE_TRY(auto server, query_server(*ctx, held));
    BASE_TRY(auto sources, query_sources(*ctx, held));
    // Monitors record an output, not a microphone: they are never inputs, not even the default
    // (a machine without a microphone often has a monitor as its default source).
    auto by_name = [&](const std::string& name) -> const SourceInfo* {
      auto it = std::find_if(sources.begin(), sources.end(),
                             [&](const SourceInfo& s) { return s.name == name && !s.is_monitor; });
      return it == sources.end() ? nullptr : &*it;
    };
    const SourceInfo* chosen = nullptr;
    if (!wants_default(device_id)) {
      chosen = by_name(*device_id);
      if (!chosen)
        base::log::error(kModule, "[find_input_device_by_uid] No matching device found for UID: " + *device_id);
    }
    if (!chosen) {
      chosen = server.default_source.empty() ? nullptr : by_name(server.default_source);
      if (!chosen)
        return base::err("No default input device: ",
                         server.default_source.empty()
                             ? "the sound server names none"
                             : "the default source " + server.default_source + " is not a microphone");
    }
    return CaptureTarget{CaptureTarget::Kind::input, chosen->name, chosen->name, chosen->rate};
  }

  base::Result<std::unique_ptr<SampleStream>> open_capture(const CaptureTarget& target) override {
    BASE_TRY(auto ctx, context());
    BASE_TRY(auto channel, CaptureChannel::create());
    auto device = std::make_unique<PulseCapture>(ctx, channel);
    BASE_TRY_VOID(device->start(target, target.kind == CaptureTarget::Kind::output ? "system-audio" : "microphone"));
    return std::make_unique<SampleStream>(std::move(channel), std::move(device));
  }

  base::Result<std::vector<AudioDevice>> list_output_devices() override {
    BASE_TRY(auto ctx, context());
    auto held = ctx->lock();
    auto server = query_server(*ctx, held);
    BASE_TRY(auto sinks, query_sinks(*ctx, held));
    std::vector<AudioDevice> out;
    for (const auto& s : sinks) {
      AudioDevice d{s.name.empty() ? "macos_output_unknown" : s.name,
                    s.description.empty() ? "Unknown Device" : s.description, false};
      d.is_default = server && !server->default_sink.empty() && server->default_sink == d.id;
      out.push_back(std::move(d));
    }
    return out;
  }

  base::Result<std::vector<AudioDevice>> list_input_devices() override {
    BASE_TRY(auto ctx, context());
    auto held = ctx->lock();
    auto server = query_server(*ctx, held);
    BASE_TRY(auto sources, query_sources(*ctx, held));
    std::vector<AudioDevice> out;
    for (const auto& s : sources) {
      if (s.is_monitor) continue;
      AudioDevice d{s.name.empty() ? "macos_input_unknown" : s.name,
                    s.description.empty() ? "Unknown Device" : s.description, false};
      d.is_default = server && !server->default_source.empty() && server->default_source == d.id;
      out.push_back(std::move(d));
    }
    return out;
  }

  base::Result<void> open_sound_settings() override {
    return linux_desktop::open_first_installed(linux_desktop::sound_settings_programs(), "sound settings");
  }
  base::Result<void> open_access_settings() override {
    // Desktop sound servers have no capture permission of their own; the sound settings are
    // where a blocked or missing output device is fixed.
    return open_sound_settings();
  }

 private:
  // The shared connection, made again when the server went away since the last use.
  base::Result<std::shared_ptr<PulseContext>> context() {
    std::lock_guard lock(mu_);
    if (ctx_ && ctx_->good()) return ctx_;
    ctx_.reset();
    BASE_TRY(auto fresh, PulseContext::connect("Tavelin", kConnectTimeout));
    ctx_ = fresh;
    return fresh;
  }

  std::mutex mu_;
  std::shared_ptr<PulseContext> ctx_;
};

}  // namespace

std::shared_ptr<AudioHost> make_pulse_audio_host() { return std::make_shared<PulseAudioHost>(); }

}  // namespace tavelin::speaker
