#pragma once
// Reading a whole file without going past the size limit, for the text files and the PDF reader.
#include <base/result.h>

#include <cstdint>
#include <string>

namespace tavelin::files_detail {

// "File is too large (SIZE bytes). Max supported is LIMIT bytes."
std::string too_large(std::uint64_t size);

// The file's bytes. Reads at most one byte more than the limit, so a file that grew since it was
// measured is refused rather than read without bound. Errors: "Failed to read file: ..." or
// too_large.
base::Result<std::string> read_bounded(const std::string& path);

}  // namespace tavelin::files_detail
