#pragma once
#include <base/log.h>

namespace tavelin {
inline constexpr const char* kLogFilterVariable = "TAVELIN_LOG";
// The filter from `value` (the environment variable's text, or null when unset); "info" when
// unset or unparsable.
base::log::Filter log_filter_from_env(const char* value);
}  // namespace tavelin
