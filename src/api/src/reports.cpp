/*
 * Tells the service about failed requests and about use, without holding up the caller. Each start
 * function spawns a coroutine on the app's runtime and returns; the coroutine reads the settings
 * and machine id, posts a JSON body and drops the reply. The caller learns nothing of the outcome:
 * missing settings or a missing id end the task silently, and a failed send at most leaves a log
 * line.
 */
#include <api/reports.h>

#include <base/log.h>

#include "service.h"

namespace api {

namespace {

using json::Value;

std::vector<net::Header> report_headers(const std::string& key) {
  return {{"Authorization", "Bearer " + key}, {"Content-Type", "application/json"}};
}

// The task can run on after the function that spawned it has returned, so the strings come by
// value and the app, held as a bare pointer, must outlive the task.
shell::Task<void> report_api_error(shell::App* app, std::string error_message, std::string endpoint) {
  auto settings = detail::read_service_settings();
  if (!settings) co_return;
  auto machine_id = detail::read_machine_id(*app);
  // An empty id counts as unreadable here, so no report goes out without naming a machine.
  if (!machine_id || machine_id->empty()) co_return;
  const Value body = Value::object({{"app_version", Value::string(detail::app_version(*app))},
                                    {"endpoint", Value::string(std::move(endpoint))},
                                    {"error_message", Value::string(std::move(error_message))},
                                    {"machine_id", Value::string(*machine_id)},
                                    {"model", Value::string("")},
                                    {"provider", Value::string("")}});
  const std::string text = json::sorted_text(body);
  base::log::debug(detail::kLog, "Reporting API error: " + text);
  auto request = detail::make_request("POST", detail::trimmed_base(settings->base) + "/api/error",
                                      report_headers(settings->key));
  request.body = text;
  auto sent = co_await detail::send(*app, std::move(request));
  if (!sent) {
    base::log::warn(detail::kLog, "Failed to report API error: " + sent.failure().description());
    co_return;
  }
  // Whatever the service answered is of no further use.
  sent->exchange->cancel();
}

shell::Task<void> user_activity(shell::App* app, std::string ai_model, std::string version,
                                std::optional<Value> usage) {
  auto settings = detail::read_service_settings();
  if (!settings) co_return;
  auto machine_id = detail::read_machine_id(*app);
  if (!machine_id || machine_id->empty()) co_return;
  std::vector<Value::Member> members = {{"ai_model", Value::string(std::move(ai_model))},
                                        {"app_version", Value::string(std::move(version))},
                                        {"machine_id", Value::string(*machine_id)}};
  // Left out of the object altogether when there is no usage, rather than sent as null.
  if (usage) members.emplace_back("usage", std::move(*usage));
  auto request = detail::make_request("POST", detail::trimmed_base(settings->base) + "/api/activity",
                                      report_headers(settings->key));
  request.body = json::sorted_text(Value::object(std::move(members)));
  auto sent = co_await detail::send(*app, std::move(request));
  // Only the head was awaited; cancelling gives up the unread body. A failed send is passed over
  // without a log line, unlike in report_api_error.
  if (sent) sent->exchange->cancel();
}

}  // namespace

void start_error_report(shell::App& app, std::string error_message, std::string endpoint) {
  app.runtime().spawn(report_api_error(&app, std::move(error_message), std::move(endpoint)));
}

void start_usage_report(shell::App& app, std::string ai_model, std::string app_version,
                        std::optional<json::Value> usage) {
  app.runtime().spawn(user_activity(&app, std::move(ai_model), std::move(app_version), std::move(usage)));
}

}  // namespace api
