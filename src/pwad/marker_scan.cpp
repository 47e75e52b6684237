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
#include <type_traits>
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

constexpr std::size_t BufferAlignment = 4096;
// The clock is read after every slice of this many windows: often enough on
// the slowest disk (5 ms of it at 50 MB/s), too seldom to cost anything.
constexpr std::size_t SpinnerSliceWindows = std::size_t{256} << 10;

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

// What the scan has come to: the plain scan of windows and the counts taken
// from it after each call, one plain record, so that after a mapped block
// faults the scan goes back to where the block began by one copy.
struct ScanProgress {
    WindowScan scan;
    std::size_t namesTaken;   // the output's names so far
    FileOffset spinnerSteps;
    FileOffset namesOutsideDirectory;
};
static_assert(std::is_trivially_copyable_v<ScanProgress>, "a scan's progress is restored by one copy");

// What the scan carries from block to block: its progress, and the names it
// has met (the progress counts them), taken from the scan of windows after
// each call.
struct ScanState {
    ScanProgress progress;
    decltype(FoundLevels::names) names;
    std::string failure;  // the read that ended the scan; empty: none
    Console* console;
    SpinnerView* spinner;
};

// The lowest window of the slice that holds window top, no lower than base:
// slices start at multiples of their size.
FileOffset SliceBase(FileOffset top, FileOffset base) {
    const auto slice = static_cast<FileOffset>(SpinnerSliceWindows);
    return std::max(base, top / slice * slice);
}

ScanResult ResultOf(const MarkerWindow& marker) {
    return {true, marker.offset, std::string(marker.bytes, 4), std::string(marker.bytes + 4, marker.numberWidth),
            marker.nextLevelAt};
}

// Takes what the last call of the window scan met into the state; true when
// the scan ends there.
bool TakeBatch(ScanState& state) {
    ScanProgress& progress = state.progress;
    WindowScan& scan = progress.scan;
    // One name at a time: a range insert would bring the deque's code for an
    // insert anywhere, some 2 KiB that the DOS build's code cannot spare.
    for (std::size_t i = 0; i < scan.nameCount; ++i) state.names.push_back(scan.names[i]);
    progress.namesTaken = state.names.size();
    scan.nameCount = 0;
    progress.namesOutsideDirectory += scan.passedOver;
    scan.passedOver = 0;
    if (scan.ended) progress.spinnerSteps = scan.endSteps;
    return scan.ended;
}

// The steps and the spinner after the slice whose lowest window is sliceBase.
void EndSlice(ScanState& state, FileOffset sliceBase) {
    state.progress.spinnerSteps = state.progress.scan.firstOffset - sliceBase + 1;
    ShowSpinner(*state.console, *state.spinner, state.progress.spinnerSteps, false);
}

// The scan's output, from where it has come to; failure: the read that ended
// it, else empty.
ScanOutput OutputOf(ScanState& state, std::string failure = {}) {
    const ScanProgress& progress = state.progress;
    const WindowScan& scan = progress.scan;
    ScanOutput output;
    output.foundLevels.names = std::move(state.names);
    if (scan.oldmapMarker.met) output.result = ResultOf(scan.oldmapMarker);
    if (scan.newmapMarker.met) output.newmapMarker = ResultOf(scan.newmapMarker);
    output.newmapMet = scan.newmapMarker.met;
    output.spinnerSteps = progress.spinnerSteps;
    output.namesOutsideDirectory = progress.namesOutsideDirectory;
    output.endedEarly = scan.ended;
    output.failure = std::move(failure);
    return output;
}

// The windows base to base + count - 1 a slice at a time from the top, each
// slice in batches of names, what each batch met taken and the spinner shown
// after each slice: in the mapped bytes (mapped->bytes at base), each batch
// under the guard of their faults, when given; else read slice by slice into
// the buffer.
MappedScan ScanSlices(ScanState& state, const MappedBytes* mapped, const PwadFile* pwad, char* buffer,
                      FileOffset base, std::size_t count) {
    for (FileOffset top = base + static_cast<FileOffset>(count) - 1; top >= base;) {
        const FileOffset sliceBase = SliceBase(top, base);
        const auto windows = static_cast<std::size_t>(top - sliceBase + 1);
        const char* bytes = mapped != nullptr ? mapped->bytes + (sliceBase - base) : buffer;
        if (mapped == nullptr) {
            state.failure = TryReadInto(*pwad, sliceBase, buffer, windows + WindowReach - 1);
            if (!state.failure.empty()) return MappedScan::Ended;
        }
        WindowScan& scan = state.progress.scan;
        for (FileOffset next = top; next >= sliceBase; next = scan.next) {
            if (mapped == nullptr) {
                ScanWindows(scan, bytes, sliceBase, next);
            } else if (ScanMappedBytes(scan, *mapped, bytes, sliceBase, next) == MappedScan::Faulted) {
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

void StartWindowScan(WindowScan& scan, std::string_view oldmap, std::string_view newmap, FileOffset firstOffset,
                     ScanFilter filter, const std::optional<PwadDirectory>& directory) {
    scan.entriesOnly = directory.has_value();
    scan.firstEntryName = directory ? directory->offset + EntryNameOffset : 0;
    scan.entryNamesEnd = directory ? scan.firstEntryName + directory->count * DirectoryEntrySize : 0;
    scan.stopsBelow = directory ? directory->offset : std::numeric_limits<FileOffset>::max();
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
bool ScanFileBlock(ScanState& state, const PwadFile& pwad, FileOffset base, std::size_t count,
                   const ScanTuning& tuning, BlockBuffer& buffer) {
    const std::size_t reach = count + WindowReach - 1;
    MappedBytes mapped = tuning.mapBlocks ? MapBytes(pwad, base, reach) : MappedBytes{};
    if (mapped.bytes != nullptr) {
        const ScanProgress before = state.progress;
        MappedScan outcome = MappedScan::Faulted;
        {
            const MappedGuard guard(mapped);
            outcome = ScanSlices(state, &mapped, nullptr, nullptr, base, count);
        }
        UnmapBytes(mapped);
        if (outcome != MappedScan::Faulted) return outcome == MappedScan::Ended;
        // The file shrank under the mapping: the block is read again, with
        // zero bytes past the new end, as though it had been read so at
        // first: the scan goes back to where the block began, and the names
        // it met are taken back.
        state.progress = before;
        state.names.resize(before.namesTaken);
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
    if (!length.failure.empty()) return OutputOf(*state, length.failure);
    WindowScan& scan = state->progress.scan;
    StartWindowScan(scan, oldmap, sought, length.length - 5, AvailableFilter(tuning.filter), directory);
    if (scan.firstOffset < 0) return OutputOf(*state);

    // Only the first window reaches past the end of the file (its second
    // number byte), so it alone is read with zero bytes for the missing one.
    char firstWindow[WindowReach];
    std::string failure = TryReadInto(pwad, scan.firstOffset, firstWindow, WindowReach);
    if (!failure.empty()) return OutputOf(*state, std::move(failure));
    VisitWindow(scan, firstWindow, scan.firstOffset);
    bool ended = TakeBatch(*state);
    if (!ended) state->progress.spinnerSteps = 1;

    // Blocks start at multiples of the block size, so that their mappings can
    // use large pages.
    const auto block = static_cast<FileOffset>(tuning.blockWindows);
    BlockBuffer buffer;
    for (FileOffset top = scan.firstOffset - 1; top >= 0 && !ended;) {
        const FileOffset base = top / block * block;
        ended = ScanFileBlock(*state, pwad, base, static_cast<std::size_t>(top - base + 1), tuning, buffer);
        top = base - 1;
    }
    ShowSpinner(console, spinner, state->progress.spinnerSteps, true);
    return OutputOf(*state, std::move(state->failure));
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
