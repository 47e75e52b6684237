// Loaded with LD_PRELOAD by tests/e2e/test_write_faults.py: the first write
// at an offset goes through, every later one fails with EIO, as on a disk
// that fails in the middle of a run. A rename that must write twice (the
// byte that makes the file longer, then the name) meets it between the two.
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace {
int writes = 0;

ssize_t FirstWriteOnly(int fd, const void* bytes, size_t count, off_t offset) {
    if (++writes > 1) {
        errno = EIO;
        return -1;
    }
    return syscall(SYS_pwrite64, fd, bytes, count, offset);
}
}  // namespace

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
    return FirstWriteOnly(fd, bytes, count, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t offset) {
    return FirstWriteOnly(fd, bytes, count, offset);
}
