#pragma once
// The text a user sees for a failed chat: the session configuration's error table decides it.
#include <api/session_config.h>

#include <string>
#include <string_view>
#include <vector>

namespace api {

inline constexpr std::string_view kChatFallbackError =
    "Something went wrong. Please try switching to a different model or contact support.";

// The first entry (in candidate order, then table order) whose non-empty `includes` occurs in a
// candidate; else the first entry whose `includes` is blank; else the first entry; else, with
// an empty table, the fallback text.
std::string map_api_error_message(const std::vector<ApiConfigError>& table, const std::vector<std::string>& candidates);

}  // namespace api
