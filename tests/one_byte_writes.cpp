// Loaded with LD_PRELOAD by tests/e2e/test_write_faults.py: every write at an
// offset stores one byte at most and says so, as some FUSE and network file
// systems do. A writer that takes a short write for the whole one leaves the
// rest of its bytes unwritten. ORVANT_FAILING_WRITES=3,5 makes the writes of
// those numbers (from 1) fail with EIO instead, as such a file system's write
// fails that times out while the next one goes through: a name's write is
// then cut off part way, and so can be the write that puts it back.
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {
long writes = 0;

bool IsFailingWrite(long number) {
    const char* list = std::getenv("ORVANT_FAILING_WRITES");
    while (list != nullptr && *list != '\0') {
        char* end = nullptr;
        const long listed = std::strtol(list, &end, 10);
        if (end == list) return false;
        if (listed == number) return true;
        list = *end == ',' ? end + 1 : end;
    }
    return false;
}

ssize_t OneByte(int fd, const void* bytes, size_t count, off_t offset) {
    if (IsFailingWrite(++writes)) {
        errno = EIO;
        return -1;
    }
    return syscall(SYS_pwrite64, fd, bytes, count < 1 ? count : 1, offset);
}
}  // namespace

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
    return OneByte(fd, bytes, count, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t offset) {
    return OneByte(fd, bytes, count, offset);
}
