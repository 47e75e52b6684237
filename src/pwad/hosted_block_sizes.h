// The scan's block sizes on the systems with virtual memory, POSIX and
// Windows (pwad/block_sizes.h): blocks of 8 MiB mapped, so that a mapping
// can use large pages, or of 256 KiB read, small enough to stay in the
// processor's cache between the read and the scan; 8192 names (24 KiB) a
// batch.
#pragma once

#include <cstddef>

namespace orvant {
inline constexpr std::size_t MapBlockBytes = std::size_t{8} << 20;
inline constexpr std::size_t ReadBlockBytes = std::size_t{256} << 10;
inline constexpr std::size_t BatchNames = 8192;
}  // namespace orvant
