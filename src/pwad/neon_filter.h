// The scan's vector filter on 64-bit ARM, where NEON is always there: built
// for aarch64 only, and reached through the scan's choice of filter.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvant {

// Chunks of 64 windows; a chunk reads three bytes past its last window.
inline constexpr std::size_t NeonWidth = 64;

struct NeonCandidates {
    std::size_t chunk;   // 1-based; 0 when there is none
    std::uint64_t mask;  // bit i: window i of the chunk passed the exact test
};

// The highest chunk of windows from bytes[0], counting down from `chunk`
// (1-based), with a window that may hold a marker or the stop pattern.
NeonCandidates NextNeonCandidateChunk(const char* bytes, std::size_t chunk);

}  // namespace orvant
