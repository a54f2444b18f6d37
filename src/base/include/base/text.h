#pragma once
// Small text helpers shared by every layer.
#include <string>
#include <string_view>

namespace base {
// `s` without leading and trailing white space (space, tab, line breaks, form feed, vertical tab).
std::string_view trim(std::string_view s);

// Appends the UTF-8 encoding of the code point `cp` to `out` (the caller passes a valid scalar value).
void append_utf8(std::string& out, char32_t cp);
}  // namespace base
