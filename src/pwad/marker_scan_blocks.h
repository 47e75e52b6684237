// How the marker scan reads and filters, exposed so that tests and the fuzzer
// can put block boundaries wherever they like and try every filter this
// machine can run, and the reading into a buffer that stands in when the
// system will not map a block.
#pragma once

#include <cstddef>
#include <string_view>

#include "pwad/marker_scan.h"

namespace orvant {

inline constexpr std::size_t ScanBlockWindows = std::size_t{8} << 20;

enum class ScanFilter { Widest, Avx2, Sse2, Portable };

struct ScanTuning {
    std::size_t blockWindows = ScanBlockWindows;
    ScanFilter filter = ScanFilter::Widest;
    bool mapBlocks = true;  // false: read every block into the buffer, as when mapping fails
};

ScanOutput ScanInBlocks(Console& console, const PwadFile& pwad, std::string_view oldmap,
                        const ScanTuning& tuning);

}  // namespace orvant
