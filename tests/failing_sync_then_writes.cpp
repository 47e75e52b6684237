// Loaded with LD_PRELOAD by tests/e2e/test_write_faults.py: the syncs of a
// file fail from a point on with EIO, and so does every write after the
// first sync that failed, as on a disk that fails in the middle of a run:
// the rename's writes go through, its sync fails, and the old bytes cannot
// be written back. ORVANT_SYNCS_BEFORE_FAILING=N lets the first N syncs
// through (0 when unset).
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

long syncs = 0;
bool syncFailed = false;

long SyncsBeforeFailing() {
    const char* value = std::getenv("ORVANT_SYNCS_BEFORE_FAILING");
    return value == nullptr ? 0 : std::atol(value);
}

int SyncUntilItFails(long call, int fd) {
    if (syncFailed || syncs++ >= SyncsBeforeFailing()) {
        syncFailed = true;
        errno = EIO;
        return -1;
    }
    return static_cast<int>(syscall(call, fd));
}

ssize_t WriteUntilASyncFails(int fd, const void* bytes, size_t count, off_t offset) {
    if (syncFailed) {
        errno = EIO;
        return -1;
    }
    return syscall(SYS_pwrite64, fd, bytes, count, offset);
}

}  // namespace

extern "C" int fdatasync(int fd) { return SyncUntilItFails(SYS_fdatasync, fd); }

extern "C" int fsync(int fd) { return SyncUntilItFails(SYS_fsync, fd); }

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
    return WriteUntilASyncFails(fd, bytes, count, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t offset) {
    return WriteUntilASyncFails(fd, bytes, count, offset);
}
