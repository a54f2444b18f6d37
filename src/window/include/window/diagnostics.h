#pragma once
// Single diagnostic lines on standard error, for failures that have no caller to report to.
#include <string_view>

namespace tavelin::window {
// Writes `text` and a line feed to standard error in one write.
void print_error_line(std::string_view text);
}  // namespace tavelin::window
