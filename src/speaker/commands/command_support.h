#pragma once
// Helpers shared by the audio command bodies.
#include <speaker/audio_host.h>
#include <speaker/audio_state.h>

#include <tavelin/commands.h>

#include <base/result.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace tavelin::speaker::detail {

inline constexpr std::string_view kModule = "tavelin::speaker";

// The AudioState of the application, or the text of why there is none.
base::Result<std::shared_ptr<AudioState>> audio_state(const CommandContext& c);

// The outcome of a job on the blocking pool: its value, or why the job itself failed.
template <class R>
struct JobOutcome {
  std::optional<R> value;
  std::string failure;
};

// Runs `fn` on the blocking pool (values need not be default-constructible).
template <class F>
shell::Task<JobOutcome<std::invoke_result_t<F>>> run_blocking(shell::Runtime& runtime, F fn) {
  using R = std::invoke_result_t<F>;
  JobOutcome<R> out;
  try {
    auto v = co_await runtime.blocking([f = std::move(fn)]() mutable { return std::optional<R>(f()); });
    out.value = std::move(v);
  } catch (const std::exception& e) {
    out.failure = e.what();
  }
  co_return out;
}

void register_vad_commands(CommandTable& table);
void register_capture_commands(CommandTable& table, std::shared_ptr<AudioHost> host);
void register_device_commands(CommandTable& table, std::shared_ptr<AudioHost> host);

}  // namespace tavelin::speaker::detail
