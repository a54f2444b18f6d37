#pragma once
// Helpers shared by the audio command bodies.
#include <speaker/audio_host.h>
#include <speaker/audio_state.h>

#include <tavelin/command/table.h>

#include <base/result.h>

#include <memory>
#include <string>

namespace tavelin::speaker::detail {

inline constexpr std::string_view kModule = "tavelin::speaker";

// The AudioState of the application, or the text of why there is none.
base::Result<std::shared_ptr<AudioState>> audio_state(const CommandContext& c);

void register_vad_commands(CommandTable& table);
void register_capture_commands(CommandTable& table, std::shared_ptr<AudioHost> host);
void register_device_commands(CommandTable& table, std::shared_ptr<AudioHost> host);

}  // namespace tavelin::speaker::detail
