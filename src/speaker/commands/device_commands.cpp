// Device lists, the access and sample-rate probes, and the settings panes.
#include "command_support.h"

#include <base/log.h>

namespace tavelin::speaker::detail {
namespace {

// The blocking job yields two layers of result: the outer one fails when the job itself could not
// finish, the inner one when the host could not list devices. The outer must be tested first,
// since the inner exists only if it succeeded.
shell::Task<base::Result<Json>> list_devices(CommandContext c, std::shared_ptr<AudioHost> host, bool output) {
  auto job = co_await c.app->runtime().run_blocking(
      [&] { return output ? host->list_output_devices() : host->list_input_devices(); });
  if (!job) co_return base::err(output ? "Output-devices task failed: " : "Input-devices task failed: ", job.message());
  if (!*job) {
    // The host's message stays whole behind the prefix, because pages look for the
    // kSoundServerUnreachable words inside it.
    const std::string text = std::string(output ? "Failed to get output devices: " : "Failed to get input devices: ") +
                             job->message();
    base::log::error(kModule, text);
    co_return base::Error{text};
  }
  co_return to_json(job->value());
}

// Probes by resolving the default output without opening a capture. A host failure is logged and
// answered with false; only a failed job becomes an error.
shell::Task<base::Result<Json>> check_access(CommandContext c, std::shared_ptr<AudioHost> host) {
  auto job = co_await c.app->runtime().run_blocking([&] { return host->resolve_output(std::nullopt); });
  if (!job) co_return base::err("System audio access check task failed: ", job.message());
  if (!*job) {
    base::log::error(kModule, "System audio access check failed: " + job->message());
    co_return Json(false);
  }
  co_return Json(true);
}

shell::Task<base::Result<Json>> sample_rate(CommandContext c, std::shared_ptr<AudioHost> host) {
  // Resolving and opening share one job, off the task's thread. The explicit return type lets the
  // error returns and the plain number convert to one Result.
  auto job = co_await c.app->runtime().run_blocking([&]() -> base::Result<std::uint32_t> {
    auto target = host->resolve_output(std::nullopt);
    if (!target) {
      base::log::error(kModule, "Failed to create speaker input: " + target.message());
      return base::err("Failed to access system audio: ", target.message());
    }
    // The rate comes from an opened stream rather than the target's native_rate, because fast
    // devices are captured at a halved rate: a 192000 Hz device reports 96000 here.
    auto stream = host->open_capture(*target);
    if (!stream) return base::err("Failed to start system audio stream: ", stream.message());
    return (*stream)->sample_rate();  // the stream is released on the way out
  });
  if (!job) co_return base::err("Sample-rate task failed: ", job.message());
  // The inner error already carries its own prefix from the job, so it passes on unchanged.
  if (!*job) co_return job->error();
  co_return Json(job->value());
}

}  // namespace

// Each closure holds its own shared_ptr, so the host lives at least as long as the registered
// commands.
void register_device_commands(CommandTable& table, std::shared_ptr<AudioHost> host) {
  table.add_async("get_input_devices", [host](CommandContext c) { return list_devices(c, host, false); });
  table.add_async("get_output_devices", [host](CommandContext c) { return list_devices(c, host, true); });
  table.add_async("get_audio_sample_rate", [host](CommandContext c) { return sample_rate(c, host); });
  table.add_async("check_system_audio_access", [host](CommandContext c) { return check_access(c, host); });
  table.add_async("request_system_audio_access", [host](CommandContext) -> shell::Task<base::Result<void>> {
    auto opened = host->open_access_settings();
    if (!opened) {
      base::log::error(kModule, "Failed to open system preferences: " + opened.message());
      co_return opened.error();
    }
    co_return base::ok();
  });
  table.add_async("open_sound_settings",
                  [host](CommandContext) -> shell::Task<base::Result<void>> { co_return host->open_sound_settings(); });
}

}  // namespace tavelin::speaker::detail
