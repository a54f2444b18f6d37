/*
 * Takes the analytics host and project key from the embedded configuration, then lets two
 * environment variables replace them independently. A refused value leaves the configured one in
 * place and adds a line to the notes when the caller passed a list.
 */
#include <tavelin/startup/analytics_settings.h>
#include <tavelin/startup/backend_settings.h>

#include <algorithm>

namespace tavelin {

AnalyticsSettings resolve_analytics_settings(const base::Json& app_config,
                                             const std::function<const char*(const char*)>& getenv,
                                             std::vector<std::string>* notes) {
  AnalyticsSettings s;
  const base::Json section = app_config.value("analytics", base::Json::object());
  s.host = section.value("host", "");
  s.project_key = section.value("projectKey", "");
  if (const char* v = getenv(kAnalyticsHostVariable); v && *v) {
    // http_origin serves only as a test here: the value is stored as written, with any path, not
    // cut down to its origin.
    if (!http_origin(v).empty()) s.host = v;
    else if (notes)
      notes->push_back(std::string(kAnalyticsHostVariable) +
                       " is not an http(s) address with a host; using the built-in " + s.host);
  }
  if (const char* v = getenv(kAnalyticsKeyVariable); v && *v) {
    const std::string key = v;
    const bool usable = std::none_of(key.begin(), key.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
    // The key itself is never repeated in a message.
    if (usable) s.project_key = key;
    else if (notes)
      notes->push_back(std::string(kAnalyticsKeyVariable) + " holds blanks or control characters; it is not used");
  }
  return s;
}

}  // namespace tavelin
