// The view of a file's bytes on Windows, alone in its file so that the unit
// tests can link their own (tests/windows_faulting_view.cpp).
#include "pwad/windows_read_only_view.h"

namespace orvant {

void* MapFileView(FileHandle handle, FileOffset start, std::size_t size) {
    return MapReadOnlyView(handle, start, size);
}

}  // namespace orvant
