// The view of a file's bytes on Windows, alone in its file so that the unit
// tests can link their own (tests/windows_faulting_view.cpp).
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "pwad/system_pwad_file.h"

namespace orvant {

void* MapFileView(FileHandle handle, FileOffset start, std::size_t size) {
    HANDLE mapping = CreateFileMappingW(reinterpret_cast<HANDLE>(handle), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) return nullptr;
    const auto startBits = static_cast<std::uint64_t>(start);
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, static_cast<DWORD>(startBits >> 32),
                               static_cast<DWORD>(startBits & 0xFFFFFFFFu), size);
    CloseHandle(mapping);  // the view keeps the mapping alive
    return view;
}

}  // namespace orvant
