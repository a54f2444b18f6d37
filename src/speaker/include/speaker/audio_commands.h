#pragma once
// The audio commands of the command table, from `get_vad_config` to `open_sound_settings`, all
// run as tasks. They reach AudioState through the application's state registry.
#include <speaker/audio_host.h>

#include <tavelin/command/table.h>

#include <memory>

namespace tavelin::speaker {

void register_audio_commands(tavelin::CommandTable& table, std::shared_ptr<AudioHost> host);

}  // namespace tavelin::speaker
