// The scan's guard of a mapped block on DOS, where nothing is mapped
// (MapBytes gives no bytes, and the scan reads blocks instead): defined for
// the scan to link, and plain as on the other systems.
#include "pwad/marker_scan_blocks.h"
#include "pwad/pwad_file.h"

namespace orvant {

MappedGuard::MappedGuard(const MappedBytes&) {}
MappedGuard::~MappedGuard() = default;

MappedScan ScanMappedBytes(WindowScan& scan, const MappedBytes&, const char* bytes, FileOffset base,
                           FileOffset top) {
    ScanWindows(scan, bytes, base, top);
    return scan.ended ? MappedScan::Ended : MappedScan::Finished;
}

}  // namespace orvant
