/*
 * Declares the coroutines behind the service commands, so that their registration and their
 * definitions share one signature. Arguments are taken by value because a suspended coroutine can
 * outlive the caller's own objects, and a reference would then dangle.
 */
#pragma once
// The six commands' bodies, registered by commands.cpp.
#include <api/chat.h>
#include <base/json.h>
#include <base/result.h>
#include <shell/runtime.h>
#include <tavelin/command/table.h>

namespace api::detail {

using base::Json;
using tavelin::CommandContext;

shell::Task<base::Result<Json>> chat_stream_response(CommandContext c, ChatArguments args);
shell::Task<base::Result<Json>> transcribe_audio(CommandContext c, std::string audio_base64);
shell::Task<base::Result<Json>> fetch_models(CommandContext c);
shell::Task<base::Result<Json>> fetch_prompts(CommandContext c);
shell::Task<base::Result<Json>> create_system_prompt(CommandContext c, std::string user_prompt);
shell::Task<base::Result<Json>> get_activity(CommandContext c);

}  // namespace api::detail
