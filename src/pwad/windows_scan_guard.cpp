// The scan's guard of a mapped block on Windows. A fault in reading the view
// is contained by the file layer (MapBytes), which reads the view's bytes by
// ReadFile in its place; only when that fails too is the block's scan
// Faulted, and read again as a whole. No jump: the guarded call is plain all
// the same, as on POSIX systems.
#include "pwad/marker_scan_blocks.h"
#include "pwad/pwad_file.h"

namespace orvant {

// Nothing to set up: the file layer holds the guard of the view.
MappedGuard::MappedGuard(const MappedBytes&) {}
MappedGuard::~MappedGuard() = default;

MappedScan ScanMappedBytes(WindowScan& scan, const MappedBytes& mapped, const char* bytes, std::int64_t base,
                           std::int64_t top) {
    ScanWindows(scan, bytes, base, top);
    if (MappedBytesLost(mapped)) return MappedScan::Faulted;
    return scan.ended ? MappedScan::Ended : MappedScan::Finished;
}

}  // namespace orvant
