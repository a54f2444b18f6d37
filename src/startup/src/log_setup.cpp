/*
 * Turns filter text into a log filter; null or unparsable text gives the default.
 */
#include <tavelin/startup/log_setup.h>

namespace tavelin {

base::log::Filter log_filter_from_env(const char* value) {
  if (value == nullptr) return base::log::Filter{};
  auto parsed = base::log::parse_filter(value);
  return parsed ? *parsed : base::log::Filter{};
}

}  // namespace tavelin
