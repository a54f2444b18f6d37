#pragma once
// Standard-alphabet base64 with padding.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base {
std::string base64_encode(std::span<const std::uint8_t> bytes);
// Writes the encoding at the end of `out`, for writers that put it inside a larger text (one
// allocation, no copy of a megabyte of text).
void base64_append(std::string& out, std::span<const std::uint8_t> bytes);
// nullopt on a character outside the alphabet or bad padding; whitespace is not accepted.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);
}  // namespace base
