// How much of the file and of the names the scan holds at a time: each
// system's own numbers, from the header its build names in
// ORVANT_BLOCK_SIZES (hosted_block_sizes.h on POSIX and Windows,
// dos_block_sizes.h on DOS, whose data, stack and heap share 64 KiB). Each
// defines, as constants of namespace orvant:
//   MapBlockBytes   a mapped block of the scan, and its block when unsure
//   ReadBlockBytes  a block read into a buffer
//   BatchNames      the names one call of the scan of windows leaves with
#pragma once

#include <cstddef>

#include ORVANT_BLOCK_SIZES

namespace orvant {
static_assert(ReadBlockBytes > 0 && MapBlockBytes >= ReadBlockBytes && BatchNames > 0,
              "a system's block sizes hold at least a block and a name");
}  // namespace orvant
