// get_vad_config, update_vad_config, get_capture_status.
#include "command_support.h"

#include <speaker/vad_config.h>

namespace tavelin::speaker::detail {

// Every command looks the state up when it runs, not at registration, so an absent AudioState
// fails that call alone.
void register_vad_commands(CommandTable& table) {
  table.add_async("get_vad_config", [](CommandContext c) -> shell::Task<base::Result<Json>> {
    auto state = audio_state(c);
    if (!state) co_return base::err("Failed to get VAD config: ", state.message());
    // get() copies the config under its lock, so the JSON is built from one consistent value with
    // the lock already released.
    co_return to_json((*state)->current_vad_config.get());
  });

  table.add_async("update_vad_config", arg<VadConfig>("config"),
                  [](CommandContext c, VadConfig config) -> shell::Task<base::Result<void>> {
                    auto state = audio_state(c);
                    if (!state) co_return base::err("Failed to update VAD config: ", state.message());
                    // Validation precedes set(), so a rejected config leaves the stored one
                    // untouched. A running capture task keeps its own copy and does not see the
                    // update.
                    if (auto valid = validate(config); !valid) co_return valid.error();
                    (*state)->current_vad_config.set(config);
                    co_return base::ok();
                  });

  table.add_async("get_capture_status", [](CommandContext c) -> shell::Task<base::Result<Json>> {
    auto state = audio_state(c);
    if (!state) co_return base::err("Failed to get capture status: ", state.message());
    co_return Json((*state)->is_capturing.get());
  });
}

}  // namespace tavelin::speaker::detail
