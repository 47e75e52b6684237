// Loaded with LD_PRELOAD by tests/e2e/test_system_calls.py and
// test_write_faults.py: every sync of a file's bytes to the storage fails as
// a failing disk's would, with EIO.
#include <unistd.h>

#include <cerrno>

extern "C" int fdatasync(int) {
    errno = EIO;
    return -1;
}

extern "C" int fsync(int) {
    errno = EIO;
    return -1;
}
