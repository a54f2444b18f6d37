#pragma once
// UTF-8 checks for text that must reach a page as JSON (file contents, database texts).
#include <string>
#include <string_view>

namespace tavelin {

bool is_valid_utf8(std::string_view bytes);

// Decodes `bytes` as UTF-8, replacing each maximal invalid subsequence by U+FFFD (the
// replacement the Unicode standard recommends); valid input comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

}  // namespace tavelin
