#pragma once
#include <tavelin/command/table.h>

namespace tavelin {
// `get_app_version`, `get_backend_settings`, `get_service_settings`, `get_runtime_settings`,
// `get_video_settings`, `exit_app` and `log_page_error`.
void register_app_commands(CommandTable& table);
}  // namespace tavelin
