#pragma once
// The catalogue records the service returns, read by the shared record rules and written to
// the pages in their declared order.
#include <api/json.h>
#include <base/json.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace api {

struct Model {
  std::string provider, name, id, model, description, modality;
  bool is_available = false;
};

struct TavelinPrompt {
  std::string title, prompt, model_id, model_name;
};

struct TavelinPromptsResponse {
  std::vector<TavelinPrompt> prompts;
  std::int32_t total = 0;
  std::optional<std::string> last_updated;
};

struct SystemPromptResponse {
  std::string prompt_name, system_prompt;
};

// Each reads a whole 2xx body; nullopt when it breaks a rule. For /api/models the result is
// the `models` list of its ModelsResponse.
std::optional<std::vector<Model>> read_models_response(std::string_view body);
std::optional<TavelinPromptsResponse> read_prompts_response(std::string_view body);
std::optional<SystemPromptResponse> read_system_prompt_response(std::string_view body);

base::Json write(const Model& m);
base::Json write(const TavelinPromptsResponse& r);
base::Json write(const SystemPromptResponse& r);

}  // namespace api
