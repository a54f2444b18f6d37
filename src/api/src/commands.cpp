/*
 * Binds each service command's name to the coroutine that does its work; the lambdas only pass on
 * the context and move the arguments along. The argument descriptors stand in the same order as
 * the lambda's parameters, so the two must be changed together.
 */
#include <api/commands.h>

#include "commands_internal.h"

namespace api {

using tavelin::arg;
using tavelin::opt;

void register_service_commands(tavelin::CommandTable& table) {
  // The image stays raw JSON because it may be one string or an array of them, which
  // build_chat_request tells apart.
  table.add_async("chat_stream_response", arg<std::string>("userMessage"), opt<std::string>("systemPrompt"),
                  opt<base::Json>("imageBase64"), opt<std::string>("history"),
                  [](tavelin::CommandContext c, std::string user_message, std::optional<std::string> system_prompt,
                     std::optional<base::Json> image, std::optional<std::string> history) {
                    // Filled by position: systemPrompt and history have the same type, so swapping
                    // them would still compile.
                    return detail::chat_stream_response(c,
                                                        ChatArguments{std::move(user_message), std::move(system_prompt),
                                                                      std::move(image), std::move(history)});
                  });
  table.add_async("transcribe_audio", arg<std::string>("audioBase64"),
                  [](tavelin::CommandContext c, std::string audio) {
                    return detail::transcribe_audio(c, std::move(audio));
                  });
  table.add_async("fetch_models", [](tavelin::CommandContext c) { return detail::fetch_models(c); });
  table.add_async("fetch_prompts", [](tavelin::CommandContext c) { return detail::fetch_prompts(c); });
  table.add_async("create_system_prompt", arg<std::string>("userPrompt"), [](tavelin::CommandContext c, std::string p) {
    return detail::create_system_prompt(c, std::move(p));
  });
  table.add_async("get_activity", [](tavelin::CommandContext c) { return detail::get_activity(c); });
}

}  // namespace api
