/*
 * Writes text and newline to stderr in one call, then flushes it at once.
 */
#include <window/diagnostics.h>

#include <cstdio>
#include <string>

namespace tavelin::window {
void print_error_line(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}
}  // namespace tavelin::window
