// The view of a file's bytes on a POSIX system: one mmap, alone in its file
// so that the unit tests can link their own (tests/posix_faulting_view.cpp).
#include <sys/mman.h>

#include "pwad/system_pwad_file.h"

namespace orvant {

void* MapFileView(FileHandle handle, FileOffset start, std::size_t size) {
    void* view = mmap(nullptr, size, PROT_READ, MAP_SHARED, static_cast<int>(handle), static_cast<off_t>(start));
    return view == MAP_FAILED ? nullptr : view;
}

}  // namespace orvant
