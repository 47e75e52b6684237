// The scan's block sizes on DOS (pwad/block_sizes.h), where the data, the
// stack and the heap share one segment of 64 KiB: nothing is mapped, every
// block is read into a buffer of 16 KiB; 256 names (768 bytes) a batch.
#pragma once

#include <cstddef>

namespace orvant {
inline constexpr std::size_t ReadBlockBytes = std::size_t{16} << 10;
inline constexpr std::size_t MapBlockBytes = ReadBlockBytes;
inline constexpr std::size_t BatchNames = 256;
}  // namespace orvant
