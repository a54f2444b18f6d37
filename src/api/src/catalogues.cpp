/*
 * Carries out four service commands by reading the service settings, building a request, sending
 * it through one shared exchange step and turning the body into the JSON handed back. Three of
 * them decode the body into typed records and write those records out again, so that only known
 * fields get through. The activity command accepts whatever JSON arrives and only sorts its keys.
 * A reader answers nullopt for any broken rule without saying which, and the command turns that
 * into its own parse error string.
 */
#include <api/records.h>

#include "commands_internal.h"
#include "service.h"

namespace api {

namespace {

using json::Value;

// All seven fields must be present and of the right type; a missing or null one refuses the whole
// model.
std::optional<Model> read_model(const Value& v) {
  auto f = json::record_fields(v, {"provider", "name", "id", "model", "description", "modality", "isAvailable"});
  if (!f) return std::nullopt;
  Model m;
  std::string* texts[] = {&m.provider, &m.name, &m.id, &m.model, &m.description, &m.modality};
  // Pointer i receives field i, so the order of texts must follow the name list above. Swapping
  // two names in one list alone would still compile and would quietly exchange their values.
  for (int i = 0; i < 6; ++i) {
    auto t = json::required_text((*f)[i]);
    if (!t) return std::nullopt;
    *texts[i] = std::move(*t);
  }
  // The flag is the seventh name, so its index moves if a text field is added before it.
  auto available = json::required_bool((*f)[6]);
  if (!available) return std::nullopt;
  m.is_available = *available;
  return m;
}

// Works as read_model does, with four required texts and the same pairing by position.
std::optional<TavelinPrompt> read_prompt(const Value& v) {
  auto f = json::record_fields(v, {"title", "prompt", "modelId", "modelName"});
  if (!f) return std::nullopt;
  TavelinPrompt p;
  std::string* texts[] = {&p.title, &p.prompt, &p.model_id, &p.model_name};
  for (int i = 0; i < 4; ++i) {
    auto t = json::required_text((*f)[i]);
    if (!t) return std::nullopt;
    *texts[i] = std::move(*t);
  }
  return p;
}

// Takes the list as a whole: one bad item refuses everything read so far instead of being skipped.
// An empty array is a valid, empty list, while a missing member or one that is not an array gives
// nullopt.
template <class T, class Read>
std::optional<std::vector<T>> read_required_list(const Value* v, Read read) {
  if (!v || !v->is_array()) return std::nullopt;
  std::vector<T> out;
  for (const auto& item : v->items()) {
    auto r = read(item);
    if (!r) return std::nullopt;
    out.push_back(std::move(*r));
  }
  return out;
}

}  // namespace

// Members other than models are ignored, but giving models twice is refused by record_fields.
std::optional<std::vector<Model>> read_models_response(std::string_view body) {
  auto v = json::parse(body);
  if (!v) return std::nullopt;
  auto f = json::record_fields(*v, {"models"});
  if (!f) return std::nullopt;
  return read_required_list<Model>((*f)[0], read_model);
}

// The prompts and total members are required, while last_updated may be absent or null. The total
// must be written as a plain 32-bit integer: 12 is accepted, 12.0 is not.
std::optional<TavelinPromptsResponse> read_prompts_response(std::string_view body) {
  auto v = json::parse(body);
  if (!v) return std::nullopt;
  auto f = json::record_fields(*v, {"prompts", "total", "last_updated"});
  if (!f) return std::nullopt;
  TavelinPromptsResponse r;
  auto prompts = read_required_list<TavelinPrompt>((*f)[0], read_prompt);
  // A missing total is a null pointer here, so this test has to come before as_int32 is called
  // through it.
  if (!prompts || !(*f)[1]) return std::nullopt;
  auto total = (*f)[1]->as_int32();
  // Two optionals are nested: an empty outer one means the member has the wrong type and refuses
  // the answer, an empty inner one means absent or null and is kept.
  auto last = json::optional_text((*f)[2]);
  if (!total || !last) return std::nullopt;
  r.prompts = std::move(*prompts);
  r.total = *total;
  r.last_updated = std::move(*last);
  return r;
}

// Both texts are required, though either may be an empty string.
std::optional<SystemPromptResponse> read_system_prompt_response(std::string_view body) {
  auto v = json::parse(body);
  if (!v) return std::nullopt;
  auto f = json::record_fields(*v, {"prompt_name", "system_prompt"});
  if (!f) return std::nullopt;
  auto name = json::required_text((*f)[0]);
  auto prompt = json::required_text((*f)[1]);
  if (!name || !prompt) return std::nullopt;
  return SystemPromptResponse{std::move(*name), std::move(*prompt)};
}

// The keys are the ones read_model looks for, including the camel-case isAvailable, so a written
// model can be read back.
base::Json write(const Model& m) {
  base::Json j = base::Json::object();
  j["provider"] = m.provider;
  j["name"] = m.name;
  j["id"] = m.id;
  j["model"] = m.model;
  j["description"] = m.description;
  j["modality"] = m.modality;
  j["isAvailable"] = m.is_available;
  return j;
}

base::Json write(const TavelinPromptsResponse& r) {
  base::Json prompts = base::Json::array();
  for (const auto& p : r.prompts) {
    base::Json j = base::Json::object();
    j["title"] = p.title;
    j["prompt"] = p.prompt;
    j["modelId"] = p.model_id;
    j["modelName"] = p.model_name;
    prompts.push_back(std::move(j));
  }
  base::Json j = base::Json::object();
  j["prompts"] = std::move(prompts);
  j["total"] = r.total;
  // A missing date is written as an explicit null, so the key is present in every answer.
  j["last_updated"] = r.last_updated ? base::Json(*r.last_updated) : base::Json(nullptr);
  return j;
}

base::Json write(const SystemPromptResponse& r) {
  base::Json j = base::Json::object();
  j["prompt_name"] = r.prompt_name;
  j["system_prompt"] = r.system_prompt;
  return j;
}

namespace detail {

namespace {

// Sends a service request and gives its whole 2xx body, or the command's error string.
shell::Task<base::Result<std::string>> exchange(shell::App& app, net::Request request, std::string_view send_template,
                                                std::string_view parse_template, std::string_view first_key,
                                                std::string_view second_key) {
  // The status is known before the body is read. That lets a refused request use its body as error
  // detail, while only a successful one goes on to the parse stage.
  auto sent = co_await send(app, std::move(request));
  if (!sent) co_return base::Error{send_failure_text(send_template, sent.failure().description())};
  if (!success(sent->head.status)) {
    auto text = co_await body_text(*sent);
    co_return base::Error{status_failure_text(sent->head.status, text, first_key, second_key)};
  }
  // Losing the body after a good status is reported with the parse template, not the send
  // template.
  auto body = co_await body_bytes(*sent);
  if (!body) co_return base::Error{fill(parse_template, body.failure().description())};
  co_return std::move(body).value();
}

}  // namespace

shell::Task<base::Result<Json>> fetch_models(CommandContext c) {
  auto settings = read_service_settings();
  if (!settings) co_return settings.error();
  // An unreadable identifier goes out as an empty header here, whereas create_system_prompt and
  // get_activity stop without sending.
  const std::string machine_id = read_machine_id(*c.app).value_or("");
  auto request = make_request("POST", settings->base + "/api/models",
                              {{"Content-Type", "application/json"},
                               {"Authorization", "Bearer " + settings->key},
                               {"machine_id", machine_id},
                               {"app_version", app_version(*c.app)}});
  // Used twice: by exchange when the body cannot be read, and below when it arrives but breaks the
  // record rules.
  constexpr std::string_view kParse = "Failed to parse models response: {}";
  auto body = co_await exchange(*c.app, std::move(request), "Failed to make models request: {}", kParse, "error",
                                "message");
  if (!body) co_return body.error();
  auto models = read_models_response(*body);
  if (!models) co_return base::Error{fill(kParse, kDecodeFailure)};
  Json out = Json::array();
  for (const auto& m : *models) out.push_back(write(m));
  co_return out;
}

// Sends neither machine_id nor app_version, and hands back the whole record with its total and
// date, not just the list.
shell::Task<base::Result<Json>> fetch_prompts(CommandContext c) {
  auto settings = read_service_settings();
  if (!settings) co_return settings.error();
  auto request = make_request("POST", settings->base + "/api/prompts",
                              {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + settings->key}});
  constexpr std::string_view kParse = "Failed to parse prompts response: {}";
  auto body = co_await exchange(*c.app, std::move(request), "Failed to make prompts request: {}", kParse, "error",
                                "message");
  if (!body) co_return body.error();
  auto prompts = read_prompts_response(*body);
  if (!prompts) co_return base::Error{fill(kParse, kDecodeFailure)};
  co_return write(*prompts);
}

shell::Task<base::Result<Json>> create_system_prompt(CommandContext c, std::string user_prompt) {
  auto settings = read_service_settings();
  if (!settings) co_return settings.error();
  constexpr std::string_view kSend = "Failed to make system prompt request: {}";
  // An identifier that cannot be read sends nothing, as for the activity query.
  auto machine_id = read_machine_id(*c.app);
  // Reported with the send template, so the caller sees the same kind of message as for a failed
  // request.
  if (!machine_id) co_return base::Error{fill(kSend, "Machine identifier unavailable")};
  auto request = make_request("POST", settings->base + "/api/prompt",
                              {{"Content-Type", "application/json"},
                               {"Authorization", "Bearer " + settings->key},
                               {"machine_id", *machine_id},
                               {"app_version", app_version(*c.app)}});
  // Building the body as a Value leaves the escaping of quotes and line breaks in the prompt to
  // the JSON writer.
  request.body = json::sorted_text(json::Value::object({{"user_prompt", json::Value::string(std::move(user_prompt))}}));
  constexpr std::string_view kParse = "Failed to parse system prompt response: {}";
  auto body = co_await exchange(*c.app, std::move(request), kSend, kParse, "error", "message");
  if (!body) co_return body.error();
  auto prompt = read_system_prompt_response(*body);
  if (!prompt) co_return base::Error{fill(kParse, kDecodeFailure)};
  co_return write(*prompt);
}

shell::Task<base::Result<Json>> get_activity(CommandContext c) {
  auto settings = read_service_settings();
  if (!settings) co_return settings.error();
  auto machine_id = read_machine_id(*c.app);
  // An empty identifier is refused as well as an unreadable one, and the message stands alone
  // without the request prefix.
  if (!machine_id || machine_id->empty()) co_return base::err("Machine identifier unavailable");
  auto request = make_request("GET", trimmed_base(settings->base) + "/api/activity",
                              {{"Authorization", "Bearer " + settings->key},
                               {"machine_id", *machine_id},
                               {"app_version", app_version(*c.app)}});
  constexpr std::string_view kParse = "Failed to parse activity response: {}";
  // The two error keys are passed in the reverse order of the other commands, with message first.
  auto body = co_await exchange(*c.app, std::move(request), "Failed to request activity: {}", kParse, "message",
                                "error");
  if (!body) co_return body.error();
  // No record shape is checked, so any valid JSON passes, even a bare number or null. Only text
  // that does not parse gives the error.
  auto value = json::parse(*body);
  if (!value) co_return base::Error{fill(kParse, kDecodeFailure)};
  co_return json::sorted(*value);
}

}  // namespace detail
}  // namespace api
