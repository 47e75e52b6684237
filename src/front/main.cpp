// orvant: lists the levels of a DOOM or DOOM 2 PWAD, or moves one level to
// another slot by renaming its marker in place.
#include <new>
#include <string>
#include <vector>

#include "base/trapped_failure.h"
#include "console/system_console.h"
#include "front/program_driver.h"

int main(int argc, char** argv) {
    if (!orvant::OpenClosedStandardDescriptors()) return orvant::ExitFailure;
    try {
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        return orvant::RunOnConsole({arguments, arguments}, orvant::HelpStyle::Posix);
    } catch (const std::bad_alloc&) {
        return orvant::ReportOutOfMemory();  // before the console was taken
    }
}
