#pragma once
// The JSON text of a value as the pages receive it. Like Json::dump() (compact, invalid UTF-8
// replaced), except that byte values are written as arrays of numbers and floating-point
// numbers are written as their shortest round-trip text
// (std::to_chars); nlohmann's own float writer is not always shortest, so a 32-bit setting
// such as 0.012f would not always print as "0.012".
#include <base/json.h>

#include <string>
#include <string_view>

namespace base {
std::string json_text(const Json& value);
void append_json_text(std::string& out, const Json& value);

// The pieces json_text writes values with, for writers that produce JSON text without building
// values first: a float (NaN and infinities as null, as Json::dump writes them), and a string,
// quoted and escaped as Json::dump does (invalid UTF-8 replaced).
void append_json_number(std::string& out, double value);
void append_json_string(std::string& out, std::string_view text);
}  // namespace base
