/*
 * Picks the one message shown for a failed chat by searching the raw error texts for the table's
 * substrings, with fallbacks when none is found.
 */
#include <api/error_mapping.h>

#include "service.h"

namespace api {

std::string map_api_error_message(const std::vector<ApiConfigError>& table,
                                  const std::vector<std::string>& candidates) {
  // Candidate order outranks table order: the first text matching the last entry beats the second
  // text matching the first entry.
  for (const auto& candidate : candidates) {
    for (const auto& entry : table) {
      if (!entry.includes.empty() && candidate.find(entry.includes) != std::string::npos) return entry.error;
    }
  }
  // An entry with a blank pattern acts as the table's default.
  for (const auto& entry : table) {
    if (detail::trim_unicode(entry.includes).empty()) return entry.error;
  }
  if (!table.empty()) return table.front().error;
  return std::string(kChatFallbackError);
}

}  // namespace api
