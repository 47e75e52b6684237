// The scan's guard of a mapped block on Windows. A fault in reading the view
// is contained by the file layer (MapBytes), which reads the view's bytes by
// ReadFile in its place; only when that fails too is the block's scan
// Faulted, and read again as a whole.
#include "pwad/marker_scan_blocks.h"
#include "pwad/pwad_file.h"

namespace orvant {

MappedScan ScanMappedBlock(ScanState& state, const MappedBytes& mapped, std::int64_t base,
                           std::size_t count) {
    const bool ended = ScanMappedWindows(state, mapped.bytes, base, count);
    if (MappedBytesLost(mapped)) return MappedScan::Faulted;
    return ended ? MappedScan::Ended : MappedScan::Finished;
}

}  // namespace orvant
