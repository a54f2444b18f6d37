#pragma once
// Where the product-analytics events go: the embedded configuration's "analytics" section (the
// host and the project key, both build settings), each overridable when the program starts. An
// empty key means no event leaves the machine. The key is held in memory only and handed to the
// analytics plugin.
#include <base/json.h>

#include <functional>
#include <string>
#include <vector>

namespace tavelin {

inline constexpr const char* kAnalyticsHostVariable = "TAVELIN_ANALYTICS_HOST";
inline constexpr const char* kAnalyticsKeyVariable = "TAVELIN_ANALYTICS_KEY";
// The one event the pages send.
inline constexpr const char* kAppStartedEvent = "app_started";

struct AnalyticsSettings {
  std::string host;
  std::string project_key;
};

// As resolve_backend_settings: an override that is not an http(s) address (or a key with blanks
// or control characters) is not used, and a line in `notes` says so.
AnalyticsSettings resolve_analytics_settings(const base::Json& app_config,
                                             const std::function<const char*(const char*)>& getenv,
                                             std::vector<std::string>* notes);

}  // namespace tavelin
