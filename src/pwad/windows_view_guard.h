// The guard of a mapped view on Windows, from MapBytes to UnmapBytes
// (windows_pwad_file.cpp): its fault handler lives with the scan's guard
// (windows_scan_guard.cpp), which is the scan's whole answer to a fault.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pwad/pwad_file.h"

namespace orvant {

// The view of the file's bytes from fileOffset, size bytes at view, is the
// one guarded from now on; a read of it that faults is contained.
void GuardView(FileHandle file, void* view, std::size_t size, std::int64_t fileOffset);

// Ends the guard; true when the view was replaced by memory of our own
// (which is freed, not unmapped).
bool EndViewGuard() noexcept;

// Whether the guarded view at mapping faulted and ReadFile could not read
// its bytes either: they read as zeros.
bool ViewBytesLost(const void* mapping);

}  // namespace orvant
