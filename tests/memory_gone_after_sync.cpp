// Loaded with LD_PRELOAD by tests/e2e/test_write_faults.py: once a sync of
// the file's bytes has succeeded, memory runs out, as on a machine where
// another program took the rest at that moment: every later malloc fails.
// The real calls are the system's (syscall) and the next malloc's, the C
// library's or a sanitizer's.
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" void* __libc_malloc(std::size_t size);

namespace {

bool memoryGone = false;
using Malloc = void* (*)(std::size_t);
Malloc nextMalloc = nullptr;

// Found before the tool's own code runs; the C library's until then.
[[gnu::constructor]] void FindNextMalloc() { nextMalloc = reinterpret_cast<Malloc>(dlsym(RTLD_NEXT, "malloc")); }

}  // namespace

extern "C" int fdatasync(int fd) {
    const long result = syscall(SYS_fdatasync, fd);
    if (result == 0) memoryGone = true;
    return static_cast<int>(result);
}

extern "C" void* malloc(std::size_t size) {
    if (memoryGone) {
        errno = ENOMEM;
        return nullptr;
    }
    return nextMalloc != nullptr ? nextMalloc(size) : __libc_malloc(size);
}
