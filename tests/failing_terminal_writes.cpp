// Loaded with LD_PRELOAD by tests/e2e/test_surroundings.py: every write to a
// terminal fails with EIO, as on a terminal the run may read but not write
// (another user's, or one whose writes fail). Writes to anything else go
// through.
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
    const int before = errno;
    if (isatty(fd) == 1) {
        errno = EIO;
        return -1;
    }
    errno = before;
    return syscall(SYS_write, fd, bytes, count);
}
