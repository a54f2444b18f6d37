#pragma once
// The two reports to the service, each a detached background task that nothing waits for.
#include <api/json.h>
#include <shell/app.h>

#include <optional>
#include <string>

namespace api {

// POST /api/error: {app_version, endpoint, error_message, machine_id, model: "", provider: ""}.
void start_error_report(shell::App& app, std::string error_message, std::string endpoint);

// POST /api/activity: {ai_model, app_version, machine_id[, usage]}.
void start_usage_report(shell::App& app, std::string ai_model, std::string app_version,
                        std::optional<json::Value> usage);

}  // namespace api
