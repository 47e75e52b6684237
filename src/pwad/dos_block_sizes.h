// The sizes on DOS (pwad/block_sizes.h), where the data, the stack and the
// heap share one segment of 64 KiB: 32-bit offsets, which the 386 adds and
// compares in one operation each, in files of up to 2 GiB less 1 MiB (DOS
// itself addresses 4 GiB at most, DOSBox's own drives 2 GiB); nothing is
// mapped, every block is read into a buffer of 16 KiB; 256 names (768
// bytes) a batch; the directory 256 entries (4 KiB), a lump's text 4 KiB,
// at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvant {
using FileOffset = std::int32_t;
inline constexpr FileOffset LongestFile = 0x7FF00000;
inline constexpr std::size_t ReadBlockBytes = std::size_t{16} << 10;
inline constexpr std::size_t MapBlockBytes = ReadBlockBytes;
inline constexpr std::size_t BatchNames = 256;
inline constexpr FileOffset DirectoryEntriesPerRead = 256;
inline constexpr FileOffset TextPieceBytes = FileOffset{4} << 10;
}  // namespace orvant
