// How far the offsets in a file reach and how much of the file the tool
// holds at a time: each system's own, from the header its build names in
// ORVANT_BLOCK_SIZES (hosted_block_sizes.h on POSIX and Windows,
// dos_block_sizes.h on DOS, whose data, stack and heap share 64 KiB and
// whose 16-bit code makes every 64-bit operation of several). Each defines,
// in namespace orvant:
//   FileOffset      a byte's place in a file, a length, a count of windows
//   LongestFile     the longest file the build reads: every offset in one,
//                   plus or minus a block, stays a FileOffset
//   MapBlockBytes   a mapped block of the scan, and its block when unsure
//   ReadBlockBytes  a block read into a buffer
//   BatchNames      the names one call of the scan of windows leaves with
//   DirectoryEntriesPerRead  the directory's entries read at a time
//   TextPieceBytes  the bytes of a lump, or of a stretch searched for a
//                   marker's bytes, read at a time
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include ORVANT_BLOCK_SIZES

namespace orvant {
static_assert(std::is_signed_v<FileOffset> && sizeof(FileOffset) >= 4,
              "a file's offsets take -1 for none, and reach past the 2 GiB a PWAD's own fields can name");
static_assert(LongestFile <= std::numeric_limits<FileOffset>::max() -
                                 FileOffset{2} * (static_cast<FileOffset>(MapBlockBytes) + TextPieceBytes),
              "an offset in the longest file, plus a block, stays a FileOffset");
static_assert(ReadBlockBytes > 0 && MapBlockBytes >= ReadBlockBytes && BatchNames > 0,
              "a system's block sizes hold at least a block and a name");
static_assert(DirectoryEntriesPerRead > 0 && TextPieceBytes >= 16,
              "a read of the directory takes an entry, a piece of text a marker's bytes");
}  // namespace orvant
