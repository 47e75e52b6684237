// Holds a file's lock as another Windows program would, for
// tests/e2e/test_write_faults.py under wine: lock_holder FILE opens FILE,
// locks all of it with LockFileEx, prints "locked", and lets go when its
// standard input ends.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>

extern "C" int wmain(int argc, wchar_t** argv);

extern "C" int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    HANDLE file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    OVERLAPPED at{};
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at) == 0) return 1;
    std::puts("locked");
    std::fflush(stdout);
    char rest[64];
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), rest, sizeof rest, &read, nullptr) != 0 && read > 0) {
    }
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &at);
    CloseHandle(file);
    return 0;
}
