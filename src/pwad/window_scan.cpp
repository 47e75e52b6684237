// The scan of windows: the visit of one window, and the walk over the
// candidates the filter passes in a block's bytes. These are the frames that
// run under the scan's guard of mapped bytes (posix_scan_guard.cpp,
// windows_scan_guard.cpp), where a fault can leave them by a jump: each is
// noexcept and holds only plain data (WindowScan, pointers, numbers, string
// views), nothing with a destructor.
#include <bit>
#include <cstring>
#include <string_view>

#include "pwad/gl_marker.h"
#include "pwad/level_names.h"
#include "pwad/marker_scan_blocks.h"
#include "pwad/scan_filters.h"

namespace orvant {
namespace {

// A block's bytes run WindowReach - 1 past its last window; the filters read
// no further than that.
static_assert(FilterOverRead <= WindowReach - 1);
constexpr unsigned char StopPattern[4] = {0xFF, 0x0C, 0x00, 0x00};

bool IsStopPattern(const char* window) noexcept { return std::memcmp(window, StopPattern, 4) == 0; }

// Whether a marker's name at nameOffset may be a level's: anywhere where the
// directory is damaged; where it is sound, only as the name of one of its
// entries, as games find levels.
bool NamesAnEntry(const WindowScan& scan, FileOffset nameOffset) noexcept {
    if (!scan.entriesOnly) return true;
    const FileOffset fromFirst = nameOffset - scan.firstEntryName;
    return fromFirst >= 0 && nameOffset < scan.entryNamesEnd && fromFirst % DirectoryEntrySize == 0;
}

// A marker's window, as the scan met it at offset, below the level's marker
// at nextMarkerAt.
MarkerWindow MetMarker(const char* window, FileOffset offset, int width, FileOffset nextMarkerAt) noexcept {
    MarkerWindow marker{true, offset, {}, static_cast<std::size_t>(width), nextMarkerAt};
    std::memcpy(marker.bytes, window, WindowReach);
    return marker;
}

// Whether a marker's number bytes are digits, as a level's are (MAPINFO's
// are not).
bool DigitsAfter(const char* number, int width) noexcept {
    for (int i = 0; i < width; ++i) {
        if (number[i] < '0' || number[i] > '9') return false;
    }
    return true;
}

// One step of the scan for the window at offset; true when the call stops
// here: the scan ends, or the batch of names is full.
// The window's bytes are copied first: when they lie in a mapping that
// faults, the fault then comes before anything in the scan changes.
}  // namespace

bool VisitWindow(WindowScan& scan, const char* windowBytes, FileOffset offset) noexcept {
    char window[WindowReach];
    std::memcpy(window, windowBytes, WindowReach);
    const FileOffset stepsBefore = scan.firstOffset - offset;
    if (window[0] == '\0') {
        const int width = NumberWidthAfter(window + 1);
        if (width == 0) return false;
        if (!NamesAnEntry(scan, offset + 1)) {
            ++scan.passedOver;
            return false;
        }
        const std::string_view name(window + 1, static_cast<std::size_t>(3 + width));
        const FileOffset above = scan.lastLevelAt;
        if (DigitsAfter(window + 4, width)) scan.lastLevelAt = offset;
        if (name == scan.oldmap && !scan.oldmapMarker.met) {
            scan.oldmapMarker = MetMarker(window, offset, width, above);
        } else if (!scan.newmap.empty() && name == scan.newmap) {
            if (!scan.newmapMarker.met) scan.newmapMarker = MetMarker(window, offset, width, above);
        } else {
            if (!scan.oldmap.empty()) return false;
            scan.names[scan.nameCount++] = PackLevelName(name);
            if (scan.nameCount < BatchNames) return false;
            scan.next = offset - 1;
            return true;
        }
        // The scan ends at the step that finds the last of what it seeks.
        if (!scan.oldmapMarker.met || (!scan.newmap.empty() && !scan.newmapMarker.met)) return false;
        scan.ended = true;
        scan.endSteps = stepsBefore;
        return true;
    }
    if (!IsStopPattern(window) || offset >= scan.stopsBelow) return false;
    scan.ended = true;
    scan.endSteps = stepsBefore + 1;
    return true;
}

// Visits the candidate windows of one chunk, highest first.
namespace {

bool VisitCandidates(WindowScan& scan, const char* bytes, FileOffset base, std::size_t start,
                     std::uint64_t mask) noexcept {
    while (mask != 0) {
        const auto bit = static_cast<std::size_t>(63 - std::countl_zero(mask));
        mask &= ~(std::uint64_t{1} << bit);
        const std::size_t at = start + bit;
        if (VisitWindow(scan, bytes + at, base + static_cast<FileOffset>(at))) return true;
    }
    return false;
}

// The windows from `start` up of one chunk that passed the triple test: bit
// i of low for window start + i, bit i of high for window start + 64 + i.
struct Candidates {
    std::size_t start;
    std::uint64_t low;
    std::uint64_t high;
};

Candidates InWindows(const CandidateChunk& next, std::size_t width) noexcept {
    if (next.chunk == 0) return {0, 0, 0};
    return {(next.chunk - 1) * width, next.low, next.high};
}

// The one place where the scan's filter runs: the candidates of the highest
// chunk below window `windows` (a multiple of WidestChunk) with any. A filter
// this build lacks is never chosen (AvailableFilter); it falls through to the
// portable one here only so that nothing calls a filter that is not built.
Candidates NextCandidates(ScanFilter filter, const char* bytes, std::size_t windows) noexcept {
    switch (filter) {
    case ScanFilter::Avx2:
        if constexpr (FilterBuilt(ScanFilter::Avx2)) {
            return InWindows(NextAvx2CandidateChunk(bytes, windows / Avx2Width), Avx2Width);
        }
        [[fallthrough]];
    case ScanFilter::Sse2:
        if constexpr (FilterBuilt(ScanFilter::Sse2)) {
            return InWindows(NextSse2CandidateChunk(bytes, windows / Sse2Width), Sse2Width);
        }
        [[fallthrough]];
    case ScanFilter::Neon:
        if constexpr (FilterBuilt(ScanFilter::Neon)) {
            return InWindows(NextNeonCandidateChunk(bytes, windows / NeonWidth), NeonWidth);
        }
        [[fallthrough]];
    case ScanFilter::Widest:  // AvailableFilter has made it one of the others
    case ScanFilter::Portable:
        break;
    }
    return InWindows(NextPortableCandidateChunk(bytes, windows / PortableWidth), PortableWidth);
}

// Visits the windows at base + count - 1 down to base, whose bytes start at
// bytes[0] and run WindowReach - 1 bytes past the last window: first the
// windows above the last whole chunk of the widest filter one by one, then
// the candidates of the filter's chunks below them.
bool ScanBlock(WindowScan& scan, const char* bytes, FileOffset base, std::size_t count) noexcept {
    const std::size_t whole = count / WidestChunk * WidestChunk;
    for (std::size_t i = count; i > whole; --i) {
        if (VisitWindow(scan, bytes + i - 1, base + static_cast<FileOffset>(i - 1))) return true;
    }
    for (std::size_t below = whole; below > 0;) {
        const Candidates next = NextCandidates(scan.filter, bytes, below);
        if (VisitCandidates(scan, bytes, base, next.start + 64, next.high) ||
            VisitCandidates(scan, bytes, base, next.start, next.low)) {
            return true;
        }
        below = next.start;
    }
    return false;
}

}  // namespace

void ScanWindows(WindowScan& scan, const char* bytes, FileOffset base, FileOffset top) noexcept {
    scan.next = base - 1;
    ScanBlock(scan, bytes, base, static_cast<std::size_t>(top - base + 1));
}

}  // namespace orvant
