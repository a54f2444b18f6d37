#pragma once
// The service client's six commands: chat_stream_response, transcribe_audio, fetch_models,
// fetch_prompts, create_system_prompt and get_activity. They reach the HTTP client
// (net::Transport) and the machine identifier (MachineIdentifier) through the state registry.
#include <tavelin/command/table.h>

namespace api {

void register_service_commands(tavelin::CommandTable& table);

}  // namespace api
