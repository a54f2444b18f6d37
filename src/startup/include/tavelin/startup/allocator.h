#pragma once
// The heap settings of the program and of the processes it starts. WebKit's web process paints
// the pages on a few dozen threads; left to glibc's defaults, the large buffers a repaint frees
// (a layer's tiles, a surface) raise the large-block threshold and stay in the heap afterwards,
// so what one busy minute painted is held for the rest of the run. The program cannot call into
// that process, but glibc reads the same settings from the environment when a process starts.
#include <cstddef>
#include <string>

namespace tavelin {

inline constexpr const char* kAllocatorTunablesVariable = "GLIBC_TUNABLES";

struct AllocatorSettings {
  // Blocks of this size or more come straight from the system and go back to it when freed.
  std::size_t mmap_threshold = 256 * 1024;
  // Free memory at the top of a heap beyond this is given back.
  std::size_t trim_threshold = 1024 * 1024;
  // At most this many heaps, however many threads allocate.
  int arena_max = 4;
};

inline constexpr AllocatorSettings kAllocatorSettings{};

// The environment variable's text for the processes the program starts, from what it holds now
// (`current`, null when unset): the settings above added after it, each one the environment
// does not already name (a setting given from outside stays as given).
std::string child_allocator_tunables(const char* current, const AllocatorSettings& settings = kAllocatorSettings);

}  // namespace tavelin
