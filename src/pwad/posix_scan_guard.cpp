// The scan's guard of a mapped block on a POSIX system: a fault in reading
// the mapped bytes (the file shrank under the mapping, or the system could
// not bring a page in) comes as SIGBUS, whose handler jumps back to the
// sigsetjmp here, so that the scan can read the block again instead. The
// jump leaves the frames between it and the sigsetjmp without running their
// destructors, so the guarded call, ScanWindows and every frame below it,
// holds no object with a destructor: only plain data (WindowScan, whose
// static_assert says so, pointers, numbers and string views). It shows
// nothing and throws nothing; the scan shows the spinner between calls.
#include <csetjmp>
#include <csignal>

#include "pwad/marker_scan_blocks.h"
#include "pwad/pwad_file.h"

namespace orvant {
namespace {

// The mapped block being scanned, and where to go when reading it faults.
struct FaultGuard {
    const char* start = nullptr;
    const char* end = nullptr;
    sigjmp_buf resume;
    struct sigaction previous {};
};
FaultGuard guard;

// A fault inside the guarded bytes goes back to ScanMappedBytes. Any other
// SIGBUS gets the handler there was before: for a fault, returning runs the
// faulting instruction again, now under that handler; a signal sent by
// someone is sent again.
void OnMappedFault(int signalNumber, siginfo_t* info, void*) {
    const auto* address = static_cast<const char*>(info->si_addr);
    if (info->si_code > 0 && address >= guard.start && address < guard.end) siglongjmp(guard.resume, 1);
    sigaction(SIGBUS, &guard.previous, nullptr);
    if (info->si_code <= 0) raise(signalNumber);
}

void EndFaultGuard() {
    sigaction(SIGBUS, &guard.previous, nullptr);
    guard.start = guard.end = nullptr;
}

}  // namespace

MappedScan ScanMappedBytes(WindowScan& scan, const MappedBytes& mapped, const char* bytes, std::int64_t base,
                           std::int64_t top) {
    struct sigaction catcher {};
    catcher.sa_sigaction = OnMappedFault;
    catcher.sa_flags = SA_SIGINFO;
    sigemptyset(&catcher.sa_mask);
    guard.start = static_cast<const char*>(mapped.mapping);
    guard.end = guard.start + mapped.mappingSize;
    sigaction(SIGBUS, &catcher, &guard.previous);
    // sigsetjmp keeps the signal mask, so SIGBUS, blocked while its handler
    // runs, is unblocked again after the jump back.
    if (sigsetjmp(guard.resume, 1) != 0) {
        EndFaultGuard();
        return MappedScan::Faulted;
    }
    ScanWindows(scan, bytes, base, top);
    EndFaultGuard();
    return scan.ended ? MappedScan::Ended : MappedScan::Finished;
}

}  // namespace orvant
