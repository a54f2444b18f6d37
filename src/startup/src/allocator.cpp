/*
 * Extends an inherited glibc tunables string with this program's malloc limits. Entries already in
 * the text win, since each name is looked up before it is appended.
 */
#include <tavelin/startup/allocator.h>

#include <string_view>

namespace tavelin {

namespace {

// Whether the tunables text names `name` (entries are NAME=VALUE, separated by colons).
bool names(std::string_view text, std::string_view name) {
  while (!text.empty()) {
    const std::size_t end = text.find(':');
    const std::string_view entry = text.substr(0, end);
    // An entry without "=" is compared whole; only an exact name counts as a match.
    if (entry.substr(0, entry.find('=')) == name) return true;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

std::string child_allocator_tunables(const char* current, const AllocatorSettings& settings) {
  std::string out = current ? current : "";
  const auto add = [&out](std::string_view name, std::string value) {
    // Given "glibc.malloc.arena_max=2", the two thresholds are appended after a colon and
    // arena_max stays 2.
    if (names(out, name)) return;
    if (!out.empty() && !out.ends_with(':')) out += ':';
    out.append(name).append("=").append(value);
  };
  add("glibc.malloc.mmap_threshold", std::to_string(settings.mmap_threshold));
  add("glibc.malloc.trim_threshold", std::to_string(settings.trim_threshold));
  add("glibc.malloc.arena_max", std::to_string(settings.arena_max));
  return out;
}

}  // namespace tavelin
