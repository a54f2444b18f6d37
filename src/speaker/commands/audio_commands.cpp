/*
 * Looks up the shared audio state, with an error when the app or the state is absent, and passes
 * the command table through three groups of registrations.
 */
#include <speaker/audio_commands.h>

#include "command_support.h"

namespace tavelin::speaker {

namespace detail {
base::Result<std::shared_ptr<AudioState>> audio_state(const CommandContext& c) {
  auto state = c.app ? c.app->state<AudioState>() : nullptr;
  if (!state) return base::err("the audio state is not registered");
  return state;
}
}  // namespace detail

void register_audio_commands(tavelin::CommandTable& table, std::shared_ptr<AudioHost> host) {
  detail::register_vad_commands(table);
  detail::register_capture_commands(table, host);
  // The last use of host, hence the move.
  detail::register_device_commands(table, std::move(host));
}

}  // namespace tavelin::speaker
