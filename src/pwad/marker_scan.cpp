// The marker scan: the visit of one window, and the walk from the end of the
// file down over blocks and slices that runs the chosen filter over each.
#include "pwad/marker_scan.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <new>
#include <utility>

#include "console/text_console.h"
#include "pwad/gl_marker.h"
#include "pwad/level_names.h"
#include "pwad/marker_scan_blocks.h"
#include "pwad/pwad_file.h"
#include "pwad/scan_filters.h"

namespace orvant {
namespace {

// A block's bytes run WindowReach - 1 past its last window; the filters read
// no further than that.
static_assert(FilterOverRead <= WindowReach - 1);
constexpr std::size_t BufferAlignment = 4096;
constexpr unsigned char StopPattern[4] = {0xFF, 0x0C, 0x00, 0x00};
// The clock is read after every slice of this many windows: often enough on
// the slowest disk (5 ms of it at 50 MB/s), too seldom to cost anything.
constexpr std::size_t SpinnerSliceWindows = std::size_t{256} << 10;

bool IsStopPattern(const char* window) { return std::memcmp(window, StopPattern, 4) == 0; }

// Whether a marker's name at nameOffset may be a level's: anywhere where the
// directory is damaged; where it is sound, only as the name of one of its
// entries, as games find levels.
bool NamesAnEntry(const WindowScan& scan, std::int64_t nameOffset) {
    if (!scan.entriesOnly) return true;
    const std::int64_t fromFirst = nameOffset - scan.firstEntryName;
    return fromFirst >= 0 && nameOffset < scan.entryNamesEnd && fromFirst % DirectoryEntrySize == 0;
}

// A marker's window, as the scan met it at offset, below the level's marker
// at nextMarkerAt.
MarkerWindow MetMarker(const char* window, std::int64_t offset, int width, std::int64_t nextMarkerAt) {
    MarkerWindow marker{true, offset, {}, static_cast<std::size_t>(width), nextMarkerAt};
    std::memcpy(marker.bytes, window, WindowReach);
    return marker;
}

// Whether a marker's number bytes are digits, as a level's are (MAPINFO's
// are not).
bool DigitsAfter(const char* number, int width) {
    for (int i = 0; i < width; ++i) {
        if (number[i] < '0' || number[i] > '9') return false;
    }
    return true;
}

// One step of the scan for the window at offset; true when the call stops
// here: the scan ends, or the batch of names is full.
// The window's bytes are copied first: when they lie in a mapping that
// faults, the fault then comes before anything in the scan changes.
bool VisitWindow(WindowScan& scan, const char* windowBytes, std::int64_t offset) {
    char window[WindowReach];
    std::memcpy(window, windowBytes, WindowReach);
    const std::int64_t stepsBefore = scan.firstOffset - offset;
    if (window[0] == '\0') {
        const int width = NumberWidthAfter(window + 1);
        if (width == 0) return false;
        if (!NamesAnEntry(scan, offset + 1)) {
            ++scan.passedOver;
            return false;
        }
        const std::string_view name(window + 1, static_cast<std::size_t>(3 + width));
        const std::int64_t above = scan.lastLevelAt;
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
bool VisitCandidates(WindowScan& scan, const char* bytes, std::int64_t base, std::size_t start,
                     std::uint64_t mask) {
    while (mask != 0) {
        const auto bit = static_cast<std::size_t>(63 - std::countl_zero(mask));
        mask &= ~(std::uint64_t{1} << bit);
        const std::size_t at = start + bit;
        if (VisitWindow(scan, bytes + at, base + static_cast<std::int64_t>(at))) return true;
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
bool ScanBlock(WindowScan& scan, const char* bytes, std::int64_t base, std::size_t count) {
    const std::size_t whole = count / WidestChunk * WidestChunk;
    for (std::size_t i = count; i > whole; --i) {
        if (VisitWindow(scan, bytes + i - 1, base + static_cast<std::int64_t>(i - 1))) return true;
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

// What the scan carries from block to block: the plain scan of windows, and
// what it has met, taken from it after each call.
struct ScanState {
    WindowScan scan;
    ScanOutput output;
    Console* console;
    SpinnerView* spinner;
};

// The lowest window of the slice that holds window top, no lower than base:
// slices start at multiples of their size.
std::int64_t SliceBase(std::int64_t top, std::int64_t base) {
    const auto slice = static_cast<std::int64_t>(SpinnerSliceWindows);
    return std::max(base, top / slice * slice);
}

ScanResult ResultOf(const MarkerWindow& marker) {
    return {true, marker.offset, std::string(marker.bytes, 4), std::string(marker.bytes + 4, marker.numberWidth),
            marker.nextLevelAt};
}

// Takes what the last call of the window scan met into the output; true when
// the scan ends there.
bool TakeBatch(ScanState& state) {
    WindowScan& scan = state.scan;
    ScanOutput& output = state.output;
    // One name at a time: a range insert would bring the deque's code for an
    // insert anywhere, some 2 KiB that the DOS build's code cannot spare.
    for (std::size_t i = 0; i < scan.nameCount; ++i) output.foundLevels.names.push_back(scan.names[i]);
    scan.nameCount = 0;
    output.namesOutsideDirectory += scan.passedOver;
    scan.passedOver = 0;
    if (scan.oldmapMarker.met && !output.result.found) output.result = ResultOf(scan.oldmapMarker);
    if (scan.newmapMarker.met && !output.newmapMet) {
        output.newmapMarker = ResultOf(scan.newmapMarker);
        output.newmapMet = true;
    }
    if (scan.ended) output.spinnerSteps = scan.endSteps;
    output.endedEarly = scan.ended;
    return scan.ended;
}

// The steps and the spinner after the slice whose lowest window is sliceBase.
void EndSlice(ScanState& state, std::int64_t sliceBase) {
    state.output.spinnerSteps = state.scan.firstOffset - sliceBase + 1;
    ShowSpinner(*state.console, *state.spinner, state.output.spinnerSteps, false);
}

// The windows base to base + count - 1 a slice at a time from the top, each
// slice in batches of names, what each batch met taken and the spinner shown
// after each slice: in the mapped bytes (mapped->bytes at base), each batch
// under the guard of their faults, when given; else read slice by slice into
// the buffer.
MappedScan ScanSlices(ScanState& state, const MappedBytes* mapped, const PwadFile* pwad, char* buffer,
                      std::int64_t base, std::size_t count) {
    for (std::int64_t top = base + static_cast<std::int64_t>(count) - 1; top >= base;) {
        const std::int64_t sliceBase = SliceBase(top, base);
        const auto windows = static_cast<std::size_t>(top - sliceBase + 1);
        const char* bytes = mapped != nullptr ? mapped->bytes + (sliceBase - base) : buffer;
        if (mapped == nullptr) {
            state.output.failure = TryReadInto(*pwad, sliceBase, buffer, windows + WindowReach - 1);
            if (!state.output.failure.empty()) return MappedScan::Ended;
        }
        for (std::int64_t next = top; next >= sliceBase; next = state.scan.next) {
            if (mapped == nullptr) {
                ScanWindows(state.scan, bytes, sliceBase, next);
            } else if (ScanMappedBytes(state.scan, *mapped, bytes, sliceBase, next) == MappedScan::Faulted) {
                return MappedScan::Faulted;
            }
            if (TakeBatch(state)) return MappedScan::Ended;
        }
        EndSlice(state, sliceBase);
        top = sliceBase - 1;
    }
    return MappedScan::Finished;
}

}  // namespace

void ScanWindows(WindowScan& scan, const char* bytes, std::int64_t base, std::int64_t top) {
    scan.next = base - 1;
    ScanBlock(scan, bytes, base, static_cast<std::size_t>(top - base + 1));
}

void StartWindowScan(WindowScan& scan, std::string_view oldmap, std::string_view newmap, std::int64_t firstOffset,
                     ScanFilter filter, const std::optional<PwadDirectory>& directory) {
    scan.entriesOnly = directory.has_value();
    scan.firstEntryName = directory ? directory->offset + EntryNameOffset : 0;
    scan.entryNamesEnd = directory ? scan.firstEntryName + directory->count * DirectoryEntrySize : 0;
    scan.stopsBelow = directory ? directory->offset : std::numeric_limits<std::int64_t>::max();
    scan.passedOver = 0;
    scan.lastLevelAt = -1;
    scan.oldmap = oldmap;
    scan.newmap = newmap;
    scan.firstOffset = firstOffset;
    scan.filter = filter;
    scan.oldmapMarker.met = scan.newmapMarker.met = scan.ended = false;
    scan.endSteps = 0;
    scan.next = firstOffset;
    scan.nameCount = 0;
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
    MappedBytes mapped = tuning.mapBlocks ? MapBytes(pwad, base, reach) : MappedBytes{};
    if (mapped.bytes != nullptr) {
        const std::size_t namesBefore = state.output.foundLevels.names.size();
        const std::int64_t stepsBefore = state.output.spinnerSteps;
        const ScanResult resultBefore = state.output.result;
        const bool newmapMetBefore = state.output.newmapMet;
        const ScanResult newmapMarkerBefore = state.output.newmapMarker;
        const std::int64_t passedOverBefore = state.output.namesOutsideDirectory;
        const std::int64_t lastLevelBefore = state.scan.lastLevelAt;
        MappedScan outcome = MappedScan::Faulted;
        {
            const MappedGuard guard(mapped);
            outcome = ScanSlices(state, &mapped, nullptr, nullptr, base, count);
        }
        UnmapBytes(mapped);
        if (outcome != MappedScan::Faulted) return outcome == MappedScan::Ended;
        // The file shrank under the mapping: the block is read again, with
        // zero bytes past the new end, as though it had been read so at
        // first. A fault comes before a stop, so only what the block's
        // markers recorded and its steps need taking back, and what the
        // faulted call met, which is unsure.
        state.output.foundLevels.names.resize(namesBefore);
        state.output.spinnerSteps = stepsBefore;
        state.output.result = resultBefore;
        state.output.newmapMet = newmapMetBefore;
        state.output.newmapMarker = newmapMarkerBefore;
        state.output.namesOutsideDirectory = passedOverBefore;
        state.scan.passedOver = 0;
        state.scan.lastLevelAt = lastLevelBefore;
        state.scan.oldmapMarker.met = resultBefore.found;
        state.scan.newmapMarker.met = newmapMetBefore;
        state.scan.ended = false;
        state.scan.nameCount = 0;
    }
    if (!buffer) buffer = NewBlockBuffer(std::min(tuning.blockWindows, SpinnerSliceWindows));
    return ScanSlices(state, nullptr, &pwad, buffer.get(), base, count) == MappedScan::Ended;
}

}  // namespace

ScanOutput ScanInBlocks(Console& console, const PwadFile& pwad, const std::optional<PwadDirectory>& directory,
                        std::string_view oldmap, const ScanTuning& tuning, std::string_view newmap) {
    PrintLine(console, "Scanning");
    SpinnerView spinner;
    // newmap is sought only besides another oldmap.
    const std::string_view sought = oldmap.empty() || newmap == oldmap ? std::string_view{} : newmap;
    // Its batch of names (24 KiB on POSIX and Windows): kept off the stack.
    const auto state = std::make_unique<ScanState>();
    state->console = &console;
    state->spinner = &spinner;
    const LengthRead length = TryLength(pwad);
    state->output.failure = length.failure;
    if (!length.failure.empty()) return std::move(state->output);
    StartWindowScan(state->scan, oldmap, sought, length.length - 5, AvailableFilter(tuning.filter), directory);
    if (state->scan.firstOffset < 0) return std::move(state->output);

    // Only the first window reaches past the end of the file (its second
    // number byte), so it alone is read with zero bytes for the missing one.
    char firstWindow[WindowReach];
    state->output.failure = TryReadInto(pwad, state->scan.firstOffset, firstWindow, WindowReach);
    if (!state->output.failure.empty()) return std::move(state->output);
    VisitWindow(state->scan, firstWindow, state->scan.firstOffset);
    bool ended = TakeBatch(*state);
    if (!ended) state->output.spinnerSteps = 1;

    // Blocks start at multiples of the block size, so that their mappings can
    // use large pages.
    const auto block = static_cast<std::int64_t>(tuning.blockWindows);
    BlockBuffer buffer;
    for (std::int64_t top = state->scan.firstOffset - 1; top >= 0 && !ended;) {
        const std::int64_t base = top / block * block;
        ended = ScanFileBlock(*state, pwad, base, static_cast<std::size_t>(top - base + 1), tuning, buffer);
        top = base - 1;
    }
    ShowSpinner(console, spinner, state->output.spinnerSteps, true);
    return std::move(state->output);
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

const std::string& ScanFilterNote() { return RunsFilter().note; }

namespace {

// The blocks as the file layer chooses to read them; a failed read is the
// output's failure.
ScanOutput ScanAsTheFileLayerChooses(Console& console, const PwadFile& pwad,
                                     const std::optional<PwadDirectory>& directory, std::string_view oldmap,
                                     std::string_view newmap) {
    ScanTuning tuning;
    tuning.filter = RunsFilter().filter;
    if (!RunsFilter().note.empty()) console.causes.push_back(RunsFilter().note);
    const FileAccess access = ChooseFileAccess(pwad);
    tuning.blockWindows = access.blockBytes;
    tuning.mapBlocks = access.mapBlocks;
    return ScanInBlocks(console, pwad, directory, oldmap, tuning, newmap);
}

}  // namespace

ScanOutput ScanLevelMarkers(Console& console, const PwadFile& pwad, const std::optional<PwadDirectory>& directory,
                            std::string_view oldmap, std::string_view newmap) {
    ScanOutput output = ScanAsTheFileLayerChooses(console, pwad, directory, oldmap, newmap);
    if (!output.failure.empty()) FailToTrap(std::move(output.failure));
    return output;
}

// The same scan on a console of its own that is no terminal: its "Scanning"
// line stays in memory and is dropped, and it draws no spinner.
ScanOutput ScanLevelMarkersQuietly(const PwadFile& pwad, const std::optional<PwadDirectory>& directory) {
    Console quiet;
    return ScanAsTheFileLayerChooses(quiet, pwad, directory, {}, {});
}

}  // namespace orvant
