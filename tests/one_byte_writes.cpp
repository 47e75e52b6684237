// Loaded with LD_PRELOAD by tests/e2e/test_write_faults.py: every write at an
// offset stores one byte at most and says so, as some FUSE and network file
// systems do. A writer that takes a short write for the whole one leaves the
// rest of its bytes unwritten.
#include <sys/syscall.h>
#include <unistd.h>

namespace {
ssize_t OneByte(int fd, const void* bytes, size_t count, off_t offset) {
    return syscall(SYS_pwrite64, fd, bytes, count < 1 ? count : 1, offset);
}
}  // namespace

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
    return OneByte(fd, bytes, count, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t offset) {
    return OneByte(fd, bytes, count, offset);
}
