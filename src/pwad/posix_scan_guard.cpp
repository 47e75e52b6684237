// The scan's guard of a mapped block on a POSIX system: a fault in reading
// the mapped bytes (the file shrank under the mapping, or the system could
// not bring a page in) comes as SIGBUS, whose handler jumps back to the
// sigsetjmp here, so that the scan can read the block again instead. The
// jump leaves the frames between it and the sigsetjmp without running their
// destructors, so the guarded call, ScanWindows and every frame below it,
// holds no object with a destructor: only plain data (WindowScan, whose
// static_assert says so, pointers, numbers and string views). It shows
// nothing and throws nothing; the scan shows the spinner between calls.
#include <atomic>
#include <csetjmp>
#include <csignal>

#include "pwad/marker_scan_blocks.h"
#include "pwad/pwad_file.h"

namespace orvant {
namespace {

// The mapped block being scanned, and where to go when reading it faults:
// armed only while ScanMappedBytes runs.
struct FaultGuard {
    const char* start = nullptr;
    const char* end = nullptr;
    volatile std::sig_atomic_t armed = 0;
    sigjmp_buf resume;
    struct sigaction previous {};
};
FaultGuard guard;

// A fault inside the guarded bytes, while they are scanned, goes back to
// ScanMappedBytes. Any other SIGBUS gets the handler there was before: for a
// fault, returning runs the faulting instruction again, now under that
// handler; a signal sent by someone is sent again.
void OnMappedFault(int signalNumber, siginfo_t* info, void*) {
    const auto* address = static_cast<const char*>(info->si_addr);
    if (guard.armed != 0 && info->si_code > 0 && address >= guard.start && address < guard.end) {
        guard.armed = 0;
        siglongjmp(guard.resume, 1);
    }
    sigaction(SIGBUS, &guard.previous, nullptr);
    if (info->si_code <= 0) raise(signalNumber);
}

}  // namespace

// The handler is set once for the mapping, so that each call costs no
// system call: SA_NODEFER leaves SIGBUS unblocked in it, so the jump back
// need not restore the signal mask either.
MappedGuard::MappedGuard(const MappedBytes& mapped) {
    struct sigaction catcher {};
    catcher.sa_sigaction = OnMappedFault;
    catcher.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&catcher.sa_mask);
    guard.start = static_cast<const char*>(mapped.mapping);
    guard.end = guard.start + mapped.mappingSize;
    sigaction(SIGBUS, &catcher, &guard.previous);
}

MappedGuard::~MappedGuard() {
    sigaction(SIGBUS, &guard.previous, nullptr);
    guard.start = guard.end = nullptr;
}

MappedScan ScanMappedBytes(WindowScan& scan, const MappedBytes&, const char* bytes, FileOffset base,
                           FileOffset top) {
    if (sigsetjmp(guard.resume, 0) != 0) return MappedScan::Faulted;
    // The fences keep every read of the bytes between the arming and the
    // disarming, even where the compiler sees into ScanWindows.
    guard.armed = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    ScanWindows(scan, bytes, base, top);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    guard.armed = 0;
    return scan.ended ? MappedScan::Ended : MappedScan::Finished;
}

}  // namespace orvant
