// Loaded with LD_PRELOAD by tests/e2e/test_shrinking.py: right after the
// mapping number ORVANT_CUT_AT_MAPPING (from 1) of a file, that file is cut to
// ORVANT_CUT_LENGTH bytes, as another program's truncate would cut it at that
// moment. Reading the mapped bytes past the new end then faults.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {
long mappings = 0;

long FromEnvironment(const char* name) {
    const char* text = std::getenv(name);
    return text != nullptr ? std::atol(text) : -1;
}

void CutFile(int fd) {
    const int writable = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_WRONLY | O_CLOEXEC);
    if (writable < 0) return;
    // A cut that fails leaves the file as it was, which the test sees.
    [[maybe_unused]] const int cut = ftruncate(writable, static_cast<off_t>(FromEnvironment("ORVANT_CUT_LENGTH")));
    close(writable);
}

void* MapAndCut(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    const long mapped = syscall(SYS_mmap, address, length, protection, flags, fd, offset);
    const int error = errno;
    if (fd >= 0 && ++mappings == FromEnvironment("ORVANT_CUT_AT_MAPPING")) CutFile(fd);
    errno = error;
    return reinterpret_cast<void*>(mapped);
}
}  // namespace

extern "C" void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) noexcept {
    return MapAndCut(address, length, protection, flags, fd, offset);
}

extern "C" void* mmap64(void* address, size_t length, int protection, int flags, int fd, off_t offset) noexcept {
    return MapAndCut(address, length, protection, flags, fd, offset);
}
