// How the marker scan reads and filters, exposed so that tests and the fuzzer
// can put block boundaries wherever they like and try every filter this
// machine can run, and the reading into a buffer that stands in when the
// system will not map a block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "pwad/gl_marker.h"
#include "pwad/level_names.h"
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
};

// A window's four bytes and the two number bytes that may follow it.
inline constexpr std::size_t WindowReach = 6;

// A marker the window scan met: where its window stood, the window's bytes
// (the zero byte, the prefix, then numberWidth number bytes), and the window
// of the next level's marker after it in the file (-1: none).
struct MarkerWindow {
    bool met;
    FileOffset offset;
    char bytes[WindowReach];
    std::size_t numberWidth;
    FileOffset nextLevelAt;
};

// At most BatchNames names (the system's, pwad/block_sizes.h) leave one
// scan of windows; when it has met that many, it stops and is called again
// from the window below the last.

// What the scan of windows seeks and carries from window to window, and what
// one call of it met: plain data only, so that a fault in reading mapped
// bytes can jump over the frames that write it (posix_scan_guard.cpp).
struct WindowScan {
    std::string_view oldmap;
    std::string_view newmap;   // sought besides oldmap; empty: none
    FileOffset firstOffset;  // L - 5: the window of step 1
    // Where the directory is sound, a marker's name must be an entry's, one
    // of those from firstEntryName, every 16 bytes, below entryNamesEnd; and
    // the stop pattern ends the scan only below stopsBelow, the directory's
    // start (else past the file's end).
    bool entriesOnly;
    FileOffset firstEntryName;
    FileOffset entryNamesEnd;
    FileOffset stopsBelow;
    FileOffset passedOver;   // markers' bytes met by the last call outside the directory's names
    FileOffset lastLevelAt;  // the lowest window met so far of a marker whose number bytes are digits; -1: none
    ScanFilter filter;
    MarkerWindow oldmapMarker; // met: the scan stopped there
    MarkerWindow newmapMarker; // the first met, nearest the end
    bool ended;                // the scan ends at a window of the last call
    FileOffset endSteps;     // the steps then
    FileOffset next;         // the highest window the last call left unvisited
    std::size_t nameCount;     // names[0..nameCount): a listing's, met by the last call
    LevelName names[BatchNames];
};
static_assert(std::is_trivially_copyable_v<WindowScan> && std::is_trivially_destructible_v<WindowScan>,
              "a scan of mapped bytes holds only plain data");

// Visits the windows top down to base, whose bytes (and the five after the
// window base) start at bytes[0] for window base, until the scan ends, or
// BatchNames names have been met (next tells where it stopped), or the last
// window; the names and markers met go into the scan. Reading the bytes is
// all it does with them, a window at a time, before it changes the scan.
void ScanWindows(WindowScan& scan, const char* bytes, FileOffset base, FileOffset top) noexcept;

// One step of the scan for the window at offset, whose bytes (and the five
// after it) start at windowBytes; true when the call stops here: the scan
// ends, or the batch of names is full. ScanWindows' step, and the first
// window's, whose bytes are read apart.
bool VisitWindow(WindowScan& scan, const char* windowBytes, FileOffset offset) noexcept;

// The scan's guard of mapped bytes, one system file of the scan's own for
// each system (posix_scan_guard.cpp, windows_scan_guard.cpp), and why: a
// mapped block's bytes can fault while they are scanned (the file shrank
// under the mapping, or the system could not bring a page in). On POSIX
// systems the catch is a jump back to a sigsetjmp, whose caller must still
// be running when the fault comes, so it must enclose the scan of the bytes,
// and the frames it jumps over hold only plain data (WindowScan); on Windows
// the file layer contains the fault and tells of it (MappedBytesLost). This
// runs ScanWindows over the mapped bytes from bytes (inside mapped, for
// window base) from window top down: Ended when the scan ends in them, else
// Finished; Faulted when reading them faulted, which then ends neither the
// scan nor the process, and leaves what the call met in the scan unsure, to
// be taken back. Only a fault in these bytes, while they are scanned, is
// caught. Nothing is shown in it: the caller shows the spinner between calls.
struct MappedBytes;
enum class MappedScan { Finished, Ended, Faulted };

// The guard of one mapping's faults, for the calls of ScanMappedBytes on its
// bytes while it lives; taken down after the last, or when the spinner
// between two calls throws.
struct MappedGuard {
    explicit MappedGuard(const MappedBytes& mapped);
    ~MappedGuard();
    MappedGuard(const MappedGuard&) = delete;
    MappedGuard& operator=(const MappedGuard&) = delete;
};

MappedScan ScanMappedBytes(WindowScan& scan, const MappedBytes& mapped, const char* bytes, FileOffset base,
                           FileOffset top);

// A scan of windows that seeks oldmap, and newmap besides it, from
// firstOffset, in a file whose directory, where it is sound, is directory.
void StartWindowScan(WindowScan& scan, std::string_view oldmap, std::string_view newmap, FileOffset firstOffset,
                     ScanFilter filter, const std::optional<PwadDirectory>& directory = std::nullopt);

// The filter that a value of ORVANT_SCAN_FILTER names (null or empty: none)
// where this machine runs it, else the best it runs with a note that says so
// (a cause line's text).
struct FilterChoice {
    ScanFilter filter;
    std::string note;
};
FilterChoice ChooseScanFilter(const char* asked);

ScanOutput ScanInBlocks(Console& console, const PwadFile& pwad, const std::optional<PwadDirectory>& directory,
                        std::string_view oldmap, const ScanTuning& tuning, std::string_view newmap = {});

}  // namespace orvant
