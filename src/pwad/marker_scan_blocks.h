// The block size of the marker scan, exposed so that tests and the fuzzer can
// put block boundaries wherever they like.
#pragma once

#include <cstddef>
#include <string_view>

#include "pwad/marker_scan.h"

namespace orvant {

inline constexpr std::size_t ScanBlockWindows = std::size_t{1} << 20;

ScanOutput ScanInBlocks(Console& console, const PwadFile& pwad, std::string_view oldmap,
                        std::size_t blockWindows);

}  // namespace orvant
