// The scan's guard of a mapped block on Windows. A fault in reading the view
// is contained by the view's guard, armed by the file layer (MapBytes) for as
// long as the view is mapped: its handler, here, puts memory of our own in
// the view's place and reads the view's bytes into it by ReadFile; only when
// that fails too is the block's scan Faulted, and read again as a whole. No
// jump: the guarded call is plain all the same, as on POSIX systems.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstring>

#include "pwad/marker_scan_blocks.h"
#include "pwad/pwad_file.h"
#include "pwad/system_pwad_file.h"
#include "pwad/windows_view_guard.h"

namespace orvant {
namespace {

// The mapped view, from MapBytes to UnmapBytes, and what became of it.
// Reading a view faults with EXCEPTION_IN_PAGE_ERROR when the system cannot
// bring a page in (a network drive gone, a bad sector).
struct ViewGuard {
    FileHandle file = NoFileHandle;
    char* start = nullptr;
    std::size_t size = 0;
    std::int64_t fileOffset = 0;
    bool replaced = false;
    bool unreadable = false;  // ReadFile failed too: the bytes are zeros
};
ViewGuard guarded;

// Reads the view's bytes of the file into memory at start; zeros past the end.
bool ReadViewBytes(const ViewGuard& view) {
    std::size_t done = 0;
    while (done < view.size) {
        const Transfer read =
            ReadSome(view.file, view.fileOffset + static_cast<std::int64_t>(done), view.start + done, view.size - done);
        if (read.error != 0) return false;
        if (read.bytes == 0) return true;
        done += read.bytes;
    }
    return true;
}

LONG CALLBACK OnViewFault(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    // Wine raises an access violation where the file shrinks under the view
    // on the host system; Windows itself lets no mapped file shrink.
    const bool readFault = record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR ||
                           (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2 &&
                            record.ExceptionInformation[0] == 0);
    if (!readFault || record.NumberParameters < 2 || guarded.start == nullptr || guarded.replaced) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    const auto* address = reinterpret_cast<const char*>(record.ExceptionInformation[1]);
    if (address < guarded.start || address >= guarded.start + guarded.size) return EXCEPTION_CONTINUE_SEARCH;
    UnmapViewOfFile(guarded.start);
    void* own = VirtualAlloc(guarded.start, guarded.size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (own != guarded.start) return EXCEPTION_CONTINUE_SEARCH;  // the address was taken meanwhile
    guarded.replaced = true;
    guarded.unreadable = !ReadViewBytes(guarded);
    if (guarded.unreadable) std::memset(guarded.start, 0, guarded.size);
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

void GuardView(FileHandle file, void* view, std::size_t size, std::int64_t fileOffset) {
    static const PVOID handler = AddVectoredExceptionHandler(1, OnViewFault);
    (void)handler;
    guarded = ViewGuard{file, static_cast<char*>(view), size, fileOffset, false, false};
}

bool EndViewGuard() noexcept {
    const bool replaced = guarded.replaced;
    guarded = ViewGuard{};
    return replaced;
}

bool ViewBytesLost(const void* mapping) { return guarded.start == mapping && guarded.unreadable; }

// Nothing to set up: the file layer holds the guard of the view.
MappedGuard::MappedGuard(const MappedBytes&) {}
MappedGuard::~MappedGuard() = default;

MappedScan ScanMappedBytes(WindowScan& scan, const MappedBytes& mapped, const char* bytes, FileOffset base,
                           FileOffset top) {
    ScanWindows(scan, bytes, base, top);
    if (MappedBytesLost(mapped)) return MappedScan::Faulted;
    return scan.ended ? MappedScan::Ended : MappedScan::Finished;
}

}  // namespace orvant
