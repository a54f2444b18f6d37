#pragma once
// Small text helpers shared by every layer.
#include <string_view>

namespace base {
// `s` without leading and trailing white space (space, tab, line breaks, form feed, vertical tab).
std::string_view trim(std::string_view s);
}  // namespace base
