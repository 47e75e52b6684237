// The sizes on the systems with virtual memory, POSIX and Windows
// (pwad/block_sizes.h): 64-bit offsets; blocks of 8 MiB mapped, so that a
// mapping can use large pages, or of 256 KiB read, small enough to stay in
// the processor's cache between the read and the scan; 8192 names (24 KiB)
// a batch; the directory 4096 entries (64 KiB), a lump's text 1 MiB, at a
// time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace orvant {
using FileOffset = std::int64_t;
inline constexpr FileOffset LongestFile = std::numeric_limits<FileOffset>::max() / 2;
inline constexpr std::size_t MapBlockBytes = std::size_t{8} << 20;
inline constexpr std::size_t ReadBlockBytes = std::size_t{256} << 10;
inline constexpr std::size_t BatchNames = 8192;
inline constexpr FileOffset DirectoryEntriesPerRead = 4096;
inline constexpr FileOffset TextPieceBytes = FileOffset{1} << 20;
}  // namespace orvant
