// The view's mapping for the unit tests (view_faults.h): the tool's one mmap,
// and where a byte is to fault, a page of the file past its end mapped over
// the page that holds it, reading which faults (SIGBUS) just as a page of a
// file that has shrunk since it was mapped.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pwad/system_pwad_file.h"
#include "view_faults.h"

namespace orvant {

std::int64_t testing::viewFaultAt = -1;

void* MapFileView(FileHandle handle, FileOffset start, std::size_t size) {
    const int fd = static_cast<int>(handle);
    void* view = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(start));
    if (view == MAP_FAILED) return nullptr;
    const std::int64_t at = testing::viewFaultAt;
    struct stat status {};
    if (at < start || at >= start + static_cast<std::int64_t>(size) || fstat(fd, &status) != 0) return view;
    const auto pageSize = static_cast<std::int64_t>(sysconf(_SC_PAGESIZE));
    const std::int64_t pastTheEnd = (status.st_size / pageSize + 1) * pageSize;
    mmap(static_cast<char*>(view) + (at - start) / pageSize * pageSize, static_cast<std::size_t>(pageSize), PROT_READ,
         MAP_SHARED | MAP_FIXED, fd, static_cast<off_t>(pastTheEnd));
    return view;
}

}  // namespace orvant
