// Starts orvant.exe with an argument that is not valid UTF-16, which no shell
// can type: surrogate_launcher ORVANT.EXE FOLDER. In FOLDER it makes the PWAD
// "x" + a lone high surrogate + ".wad" (level E1M1), and beside it the one a
// UTF-8 round trip of that name would reach, "x" + U+FFFD + ".wad" (level
// E2M2). It prints "made" or "not made" for the first, then runs orvant.exe
// on that name with the standard handles it was given, and exits with its
// status.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// A PWAD whose one marker is the level name.
bool WritePwad(const std::wstring& path, const char* level) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string bytes = std::string("PWAD") + '\0' + level + std::string(16, 'x');
    DWORD written = 0;
    const bool done = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0 &&
                      written == bytes.size();
    CloseHandle(file);
    return done;
}

}  // namespace

// The C runtime's wide entry point, declared in no header.
extern "C" int wmain(int argc, wchar_t** argv);

extern "C" int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    const std::wstring folder = argv[2];
    const std::wstring lone = std::wstring(L"x") + static_cast<wchar_t>(0xD800) + L".wad";
    const std::wstring replaced = std::wstring(L"x") + static_cast<wchar_t>(0xFFFD) + L".wad";
    if (!WritePwad(folder + L"\\" + replaced, "E2M2")) return 2;
    std::printf(WritePwad(folder + L"\\" + lone, "E1M1") ? "made\n" : "not made\n");
    std::fflush(stdout);

    std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\" " + lone;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &startup,
                       &process) == 0) {
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 2;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}
