#pragma once
// How many frames a sound server should hand over at a time for a capture that is consumed in
// chunks: whole fractions of a chunk, so that a chunk completes as a fragment arrives.
#include <cstdint>

namespace tavelin::speaker {

// The largest chunk / k (k = 1, 2, ...) that lasts at most 25 ms; 10 ms when the chunk is
// unknown (0), no longer than 10 ms, or has no such divisor of at least 10 ms.
std::uint32_t capture_fragment_frames(std::uint64_t chunk_frames, std::uint32_t rate);

}  // namespace tavelin::speaker
