// The view's mapping for the unit tests (view_faults.h): the tool's own, and
// where a byte is to fault, its page made unreadable, whose fault the view's
// guard contains as it contains a page the system cannot bring in.
#include "pwad/windows_read_only_view.h"
#include "view_faults.h"

namespace orvant {

std::int64_t testing::viewFaultAt = -1;

void* MapFileView(FileHandle handle, FileOffset start, std::size_t size) {
    void* view = MapReadOnlyView(handle, start, size);
    const std::int64_t at = testing::viewFaultAt;
    if (view != nullptr && at >= start && at < start + static_cast<std::int64_t>(size)) {
        DWORD before = 0;
        VirtualProtect(static_cast<char*>(view) + (at - start), 1, PAGE_NOACCESS, &before);
    }
    return view;
}

}  // namespace orvant
