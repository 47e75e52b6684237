// The marker scan: the visit of one window, and the walk from the end of the
// file down over blocks and slices that runs the chosen filter over each.
#include "pwad/marker_scan.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <new>
#include <utility>

#include "console/text_console.h"
#include "pwad/level_names.h"
#include "pwad/marker_scan_blocks.h"
#include "pwad/pwad_file.h"
#include "pwad/scan_filters.h"

namespace orvant {
namespace {

// A window's four bytes and the two number bytes that may follow it.
constexpr std::size_t WindowReach = 6;
// A block's bytes run WindowReach - 1 past its last window; the filters read
// no further than that.
static_assert(FilterOverRead <= WindowReach - 1);
constexpr std::size_t BufferAlignment = 4096;
constexpr unsigned char StopPattern[4] = {0xFF, 0x0C, 0x00, 0x00};
// The clock is read after every slice of this many windows: often enough on
// the slowest disk (5 ms of it at 50 MB/s), too seldom to cost anything.
constexpr std::size_t SpinnerSliceWindows = std::size_t{256} << 10;

bool IsStopPattern(const char* window) { return std::memcmp(window, StopPattern, 4) == 0; }

// One step of the scan for the window at offset; true when the scan ends here.
// The window's bytes are copied first: when they lie in a mapping that
// faults, the fault then comes before anything in the scan's state changes.
bool VisitWindow(ScanState& state, const char* windowBytes, std::int64_t offset) {
    char window[WindowReach];
    std::memcpy(window, windowBytes, WindowReach);
    const std::int64_t stepsBefore = state.firstOffset - offset;
    if (window[0] == '\0') {
        const int width = NumberWidthAfter(window + 1);
        if (width == 0) return false;
        const std::string_view name(window + 1, static_cast<std::size_t>(3 + width));
        ScanOutput& output = state.output;
        if (name == state.oldmap && !output.result.found) {
            output.result = {true, offset, std::string(window, 4),
                             std::string(window + 4, static_cast<std::size_t>(width))};
        } else if (!state.newmap.empty() && name == state.newmap) {
            if (!output.newmapMet) {
                output.newmapMarker = {true, offset, std::string(window, 4),
                                       std::string(window + 4, static_cast<std::size_t>(width))};
            }
            output.newmapMet = true;
        } else {
            if (state.oldmap.empty()) output.foundLevels.names.push_back(PackLevelName(name));
            return false;
        }
        // The scan ends at the step that finds the last of what it seeks.
        if (!output.result.found || (!state.newmap.empty() && !output.newmapMet)) return false;
        output.spinnerSteps = stepsBefore;
        return true;
    }
    if (!IsStopPattern(window)) return false;
    state.output.spinnerSteps = stepsBefore + 1;
    return true;
}

// Visits the candidate windows of one chunk, highest first.
bool VisitCandidates(ScanState& state, const char* bytes, std::int64_t base, std::size_t start,
                     std::uint64_t mask) {
    while (mask != 0) {
        const auto bit = static_cast<std::size_t>(63 - std::countl_zero(mask));
        mask &= ~(std::uint64_t{1} << bit);
        const std::size_t at = start + bit;
        if (VisitWindow(state, bytes + at, base + static_cast<std::int64_t>(at))) return true;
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

Candidates InWindows(const CandidateChunk& next, std::size_t width) {
    if (next.chunk == 0) return {0, 0, 0};
    return {(next.chunk - 1) * width, next.low, next.high};
}

// The first filter of the table that this machine runs, found once.
ScanFilter BestFilter() {
    static const ScanFilter best = [] {
        for (const ScanFilterEntry& entry : ScanFilters) {
            if (MachineRuns(entry.filter)) return entry.filter;
        }
        return ScanFilter::Portable;
    }();
    return best;
}

// The filter asked for where this machine runs it, else the best.
ScanFilter AvailableFilter(ScanFilter wanted) {
    return wanted != ScanFilter::Widest && MachineRuns(wanted) ? wanted : BestFilter();
}

// The one place where the scan's filter runs: the candidates of the highest
// chunk below window `windows` (a multiple of WidestChunk) with any. A filter
// this build lacks is never chosen (AvailableFilter); it falls through to the
// portable one here only so that nothing calls a filter that is not built.
Candidates NextCandidates(ScanFilter filter, const char* bytes, std::size_t windows) {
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
bool ScanBlock(ScanState& state, const char* bytes, std::int64_t base, std::size_t count) {
    const std::size_t whole = count / WidestChunk * WidestChunk;
    for (std::size_t i = count; i > whole; --i) {
        if (VisitWindow(state, bytes + i - 1, base + static_cast<std::int64_t>(i - 1))) return true;
    }
    for (std::size_t below = whole; below > 0;) {
        const Candidates next = NextCandidates(state.filter, bytes, below);
        if (VisitCandidates(state, bytes, base, next.start + 64, next.high) ||
            VisitCandidates(state, bytes, base, next.start, next.low)) {
            return true;
        }
        below = next.start;
    }
    return false;
}

// The lowest window of the slice that holds window top, no lower than base:
// slices start at multiples of their size.
std::int64_t SliceBase(std::int64_t top, std::int64_t base) {
    const auto slice = static_cast<std::int64_t>(SpinnerSliceWindows);
    return std::max(base, top / slice * slice);
}

// The steps and the spinner after the slice whose lowest window is sliceBase.
void EndSlice(ScanState& state, std::int64_t sliceBase) {
    state.output.spinnerSteps = state.firstOffset - sliceBase + 1;
    ShowSpinner(*state.console, *state.spinner, state.output.spinnerSteps, false);
}

// The windows base to base + count - 1 a slice at a time from the top, the
// spinner shown after each: in the mapped bytes (mapped[0] at base) when
// given, else read slice by slice into the buffer.
bool ScanSlices(ScanState& state, const char* mapped, const PwadFile* pwad, char* buffer, std::int64_t base,
                std::size_t count) {
    for (std::int64_t top = base + static_cast<std::int64_t>(count) - 1; top >= base;) {
        const std::int64_t sliceBase = SliceBase(top, base);
        const auto windows = static_cast<std::size_t>(top - sliceBase + 1);
        const char* bytes = mapped != nullptr ? mapped + (sliceBase - base) : buffer;
        if (mapped == nullptr) ReadInto(*pwad, sliceBase, buffer, windows + WindowReach - 1);
        if (ScanBlock(state, bytes, sliceBase, windows)) return true;
        EndSlice(state, sliceBase);
        top = sliceBase - 1;
    }
    return false;
}

}  // namespace

// A mapped block is scanned a slice at a time too, but under one guard of
// its faults for the whole block, which costs system calls on some systems.
bool ScanMappedWindows(ScanState& state, const char* bytes, std::int64_t base, std::size_t count) {
    if (state.console == nullptr) return ScanBlock(state, bytes, base, count);
    return ScanSlices(state, bytes, nullptr, nullptr, base, count);
}

namespace {

// A buffer for one block and its reach; the system copies into a
// page-aligned one several times faster.
struct AlignedDelete {
    void operator()(char* bytes) const { ::operator delete[](bytes, std::align_val_t{BufferAlignment}); }
};
using BlockBuffer = std::unique_ptr<char[], AlignedDelete>;

BlockBuffer NewBlockBuffer(std::size_t blockWindows) {
    return BlockBuffer(static_cast<char*>(
        ::operator new[](blockWindows + WindowReach - 1, std::align_val_t{BufferAlignment})));
}

// The windows base to base + count - 1, all of whose bytes lie in the file:
// mapped where the system allows, else read into the buffer (made on first
// need, for a whole block).
bool ScanFileBlock(ScanState& state, const PwadFile& pwad, std::int64_t base, std::size_t count,
                   const ScanTuning& tuning, BlockBuffer& buffer) {
    const std::size_t reach = count + WindowReach - 1;
    MappedBytes mapped = tuning.mapBlocks ? MapBytes(pwad, base, reach, tuning.faultAt) : MappedBytes{};
    if (mapped.bytes != nullptr) {
        const std::size_t namesBefore = state.output.foundLevels.names.size();
        const std::int64_t stepsBefore = state.output.spinnerSteps;
        const ScanResult resultBefore = state.output.result;
        const bool newmapMetBefore = state.output.newmapMet;
        const ScanResult newmapMarkerBefore = state.output.newmapMarker;
        const MappedScan outcome = ScanMappedBlock(state, mapped, base, count);
        UnmapBytes(mapped);
        if (outcome != MappedScan::Faulted) return outcome == MappedScan::Ended;
        // The file shrank under the mapping: the block is read again, with
        // zero bytes past the new end, as though it had been read so at
        // first. A fault comes before a stop, so only what the block's
        // markers recorded and its steps need taking back.
        state.output.foundLevels.names.resize(namesBefore);
        state.output.spinnerSteps = stepsBefore;
        state.output.result = resultBefore;
        state.output.newmapMet = newmapMetBefore;
        state.output.newmapMarker = newmapMarkerBefore;
    }
    if (!buffer) buffer = NewBlockBuffer(std::min(tuning.blockWindows, SpinnerSliceWindows));
    return ScanSlices(state, nullptr, &pwad, buffer.get(), base, count);
}

}  // namespace

ScanOutput ScanInBlocks(Console& console, const PwadFile& pwad, std::string_view oldmap,
                        const ScanTuning& tuning, std::string_view newmap) {
    PrintLine(console, "Scanning");
    SpinnerView spinner;
    // newmap is sought only besides another oldmap.
    const std::string_view sought = oldmap.empty() || newmap == oldmap ? std::string_view{} : newmap;
    ScanState state{oldmap, Length(pwad) - 5, AvailableFilter(tuning.filter), {}, &console, &spinner, sought};
    if (state.firstOffset < 0) return std::move(state.output);

    // Only the first window reaches past the end of the file (its second
    // number byte), so it alone is read with zero bytes for the missing one.
    char firstWindow[WindowReach];
    ReadInto(pwad, state.firstOffset, firstWindow, WindowReach);
    bool ended = VisitWindow(state, firstWindow, state.firstOffset);
    if (!ended) state.output.spinnerSteps = 1;

    // Blocks start at multiples of the block size, so that their mappings can
    // use large pages.
    const auto block = static_cast<std::int64_t>(tuning.blockWindows);
    BlockBuffer buffer;
    for (std::int64_t top = state.firstOffset - 1; top >= 0 && !ended;) {
        const std::int64_t base = top / block * block;
        ended = ScanFileBlock(state, pwad, base, static_cast<std::size_t>(top - base + 1), tuning, buffer);
        top = base - 1;
    }
    ShowSpinner(console, spinner, state.output.spinnerSteps, true);
    return std::move(state.output);
}

bool MachineRuns(ScanFilter filter) {
    if (filter == ScanFilter::Widest) return true;
    const ScanFilterEntry& entry = FilterEntry(filter);
    return entry.built && (entry.need == ProcessorNeed::Nothing || ProcessorHasAvx2());
}

FilterChoice ChooseScanFilter(const char* asked) {
    const std::string_view name = asked != nullptr ? asked : "";
    if (name.empty()) return {BestFilter(), {}};
    for (const ScanFilterEntry& entry : ScanFilters) {
        if (name == entry.name && MachineRuns(entry.filter)) return {entry.filter, {}};
    }
    const std::string best = FilterEntry(BestFilter()).name;
    return {BestFilter(), "ORVANT_SCAN_FILTER=" + std::string(name) + ": no filter of that name runs here; the " +
                              best + " filter scans instead"};
}

namespace {
// The filter every scan of the run takes, from ORVANT_SCAN_FILTER (for
// benchmarks and bug reports), read once.
const FilterChoice& RunsFilter() {
    static const FilterChoice choice = ChooseScanFilter(std::getenv("ORVANT_SCAN_FILTER"));
    return choice;
}
}  // namespace

// The blocks as the file layer chooses to read them.
ScanOutput ScanLevelMarkers(Console& console, const PwadFile& pwad, std::string_view oldmap,
                            std::string_view newmap) {
    ScanTuning tuning;
    tuning.filter = RunsFilter().filter;
    if (!RunsFilter().note.empty()) console.causes.push_back(RunsFilter().note);
    const FileAccess access = ChooseFileAccess(pwad);
    tuning.blockWindows = access.blockBytes;
    tuning.mapBlocks = access.mapBlocks;
    return ScanInBlocks(console, pwad, oldmap, tuning, newmap);
}

// The same scan on a console of its own that is no terminal: its "Scanning"
// line stays in memory and is dropped, and it draws no spinner.
FoundLevels ScanLevelMarkersQuietly(const PwadFile& pwad) {
    Console quiet;
    return ScanLevelMarkers(quiet, pwad, {}).foundLevels;
}

}  // namespace orvant
