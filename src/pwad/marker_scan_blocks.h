// The block size and the first filter of the marker scan, exposed so that
// tests and the fuzzer can put block boundaries wherever they like and try
// every filter this machine can run.
#pragma once

#include <cstddef>
#include <string_view>

#include "pwad/marker_scan.h"

namespace orvant {

inline constexpr std::size_t ScanBlockWindows = std::size_t{8} << 20;

enum class ScanFilter { Widest, Avx2, Sse2, Portable };

ScanOutput ScanInBlocks(Console& console, const PwadFile& pwad, std::string_view oldmap,
                        std::size_t blockWindows, ScanFilter filter);

}  // namespace orvant
