// The tests' own fault in a mapped view, as where the file has shrunk under
// the mapping or the system cannot bring a page in: each system's test file
// (posix_faulting_view.cpp, windows_faulting_view.cpp) defines the view's
// mapping (MapFileView) for the unit tests in place of the tool's, making
// the byte at the offset asked fault (and its page with it) in every view
// mapped meanwhile.
#pragma once

#include <cstdint>

namespace orvant::testing {

extern std::int64_t viewFaultAt;  // -1: none

// The fault asked for its scope.
struct ViewFaultAt {
    explicit ViewFaultAt(std::int64_t offset) { viewFaultAt = offset; }
    ~ViewFaultAt() { viewFaultAt = -1; }
    ViewFaultAt(const ViewFaultAt&) = delete;
    ViewFaultAt& operator=(const ViewFaultAt&) = delete;
};

}  // namespace orvant::testing
