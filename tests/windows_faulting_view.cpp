// The view's mapping for the unit tests (view_faults.h): the tool's own, and
// where a byte is to fault, its page made unreadable, whose fault the view's
// guard contains as it contains a page the system cannot bring in.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "pwad/system_pwad_file.h"
#include "view_faults.h"

namespace orvant {

std::int64_t testing::viewFaultAt = -1;

void* MapFileView(FileHandle handle, FileOffset start, std::size_t size) {
    HANDLE mapping = CreateFileMappingW(reinterpret_cast<HANDLE>(handle), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) return nullptr;
    const auto startBits = static_cast<std::uint64_t>(start);
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, static_cast<DWORD>(startBits >> 32),
                               static_cast<DWORD>(startBits & 0xFFFFFFFFu), size);
    CloseHandle(mapping);
    const std::int64_t at = testing::viewFaultAt;
    if (view != nullptr && at >= start && at < start + static_cast<std::int64_t>(size)) {
        DWORD before = 0;
        VirtualProtect(static_cast<char*>(view) + (at - start), 1, PAGE_NOACCESS, &before);
    }
    return view;
}

}  // namespace orvant
