// A read-only view of part of a file on Windows: the tool's view mapping and
// the unit tests' faulting copy of it both take their bytes from here.
#pragma once

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "pwad/system_pwad_file.h"

namespace orvant {

inline void* MapReadOnlyView(FileHandle handle, FileOffset start, std::size_t size) {
    HANDLE mapping = CreateFileMappingW(reinterpret_cast<HANDLE>(handle), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) return nullptr;
    const auto startBits = static_cast<std::uint64_t>(start);
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, static_cast<DWORD>(startBits >> 32),
                               static_cast<DWORD>(startBits & 0xFFFFFFFFu), size);
    CloseHandle(mapping);  // the view keeps the mapping alive
    return view;
}

}  // namespace orvant
