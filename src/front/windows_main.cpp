// orvant on Windows: lists the levels of a DOOM or DOOM 2 PWAD, or moves one
// level to another slot by renaming its marker in place.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <new>
#include <string>
#include <vector>

#include "base/trapped_failure.h"
#include "console/system_console.h"
#include "console/text_console.h"
#include "front/program_driver.h"

namespace {

std::string Utf8Of(const wchar_t* wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), size, nullptr, nullptr);
    utf8.pop_back();  // the terminating zero
    return utf8;
}

}  // namespace

// The wide entry point: the C runtime's argument list in UTF-16. The words
// are read in UTF-8, as a POSIX system hands them to main; the PWAD is opened
// by its argument as it came, so that a name that is not valid UTF-16 (a lone
// surrogate) names exactly its file. The name is wmain's, so it keeps C
// linkage for the C runtime's start-up code, which declares it in no header.
extern "C" int wmain(int argc, wchar_t** argv);

extern "C" int wmain(int argc, wchar_t** argv) {
    if (!orvant::OpenClosedStandardDescriptors()) return orvant::ExitFailure;
    try {
        orvant::ProgramArguments arguments;
        for (int i = 1; i < argc; ++i) {
            arguments.text.push_back(Utf8Of(argv[i]));
            arguments.system.emplace_back(argv[i]);
        }
        return orvant::RunOnConsole(arguments, orvant::HelpStyle::Windows);
    } catch (const std::bad_alloc&) {
        return orvant::ReportOutOfMemory();  // before the console was taken
    }
}
