// How the marker scan reads and filters, exposed so that tests and the fuzzer
// can put block boundaries wherever they like and try every filter this
// machine can run, and the reading into a buffer that stands in when the
// system will not map a block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pwad/marker_scan.h"
#include "pwad/pwad_file.h"
#include "pwad/scan_filters.h"

namespace orvant {

// The scan's blocks are the file layer's (ChooseFileAccess), one window for
// each byte.
inline constexpr std::size_t ScanBlockWindows = MapBlockBytes;


struct ScanTuning {
    std::size_t blockWindows = ScanBlockWindows;
    ScanFilter filter = ScanFilter::Widest;
    bool mapBlocks = true;  // false: read every block into the buffer, as when mapping fails
    // For tests: reading the byte at this file offset in a mapped block
    // faults, as where the file has shrunk under the mapping. -1: none.
    std::int64_t faultAt = -1;
};

// What the scan carries from window to window.
struct ScanState {
    std::string_view oldmap;
    std::int64_t firstOffset;  // L - 5: the window of step 1
    ScanFilter filter;
    ScanOutput output;
    // Where the scan of a mapped block shows the spinner between its slices;
    // none for a bare scan of windows, as the tests and the fuzzer make.
    Console* console = nullptr;
    SpinnerView* spinner = nullptr;
    std::string_view newmap = {};  // sought besides oldmap; empty: none
};

// Visits the windows base + count - 1 down to base, whose bytes (and the five
// after the last window) start at bytes[0]; true when the scan ends there.
// Reading the bytes is the only thing it does before it changes the state,
// window by window, so that a fault in reading them leaves the state as it
// was after the last whole window. With a console in the state, it goes a
// slice at a time and shows the spinner after each. Called by
// ScanMappedBlock.
bool ScanMappedWindows(ScanState& state, const char* bytes, std::int64_t base, std::size_t count);

// The scan's guard of a mapped block, one system file of the scan's own for
// each system (posix_scan_guard.cpp, windows_scan_guard.cpp), and why: a
// mapped block's bytes can fault while they are scanned (the file shrank
// under the mapping, or the system could not bring a page in). On POSIX
// systems the catch is a jump back to a sigsetjmp, whose caller must still
// be running when the fault comes, so it must enclose the scan of the block,
// and the frames it jumps over must hold no object with a destructor where
// they read the mapped bytes; on Windows the file layer contains the fault
// and tells of it (MappedBytesLost). This runs ScanMappedWindows over the
// count windows of the mapped bytes, the first at file offset base: Ended
// when the scan ends in them, else Finished; Faulted when reading them
// faulted, which then ends neither the scan nor the process. Only a fault in
// these bytes, while they are scanned, is caught.
struct MappedBytes;
enum class MappedScan { Finished, Ended, Faulted };

MappedScan ScanMappedBlock(ScanState& state, const MappedBytes& mapped, std::int64_t base,
                           std::size_t count);

// The filter that a value of ORVANT_SCAN_FILTER names (null or empty: none)
// where this machine runs it, else the best it runs with a note that says so
// (a cause line's text).
struct FilterChoice {
    ScanFilter filter;
    std::string note;
};
FilterChoice ChooseScanFilter(const char* asked);

ScanOutput ScanInBlocks(Console& console, const PwadFile& pwad, std::string_view oldmap,
                        const ScanTuning& tuning, std::string_view newmap = {});

}  // namespace orvant
