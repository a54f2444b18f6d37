#pragma once
#include <tavelin/command/table.h>

namespace tavelin {
// `get_app_version`, `get_backend_settings` and `exit_app`.
void register_app_commands(CommandTable& table);
}  // namespace tavelin
