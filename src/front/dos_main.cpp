// ORVANT.COM: lists the levels of a DOOM or DOOM 2 PWAD, or moves one level
// to another slot by renaming its marker in place, on DOS. The words come
// from the PSP's command tail; the run ends by int 21h AH=4Ch with the
// status of every other system, for a batch file's IF ERRORLEVEL. The help
// is asked for as on Windows (/? too), and points to ORVANT.TXT.
#include <string>
#include <vector>

#include "base/dos_runtime.h"
#include "console/dos_console.h"
#include "console/system_console.h"
#include "console/text_console.h"
#include "front/dos_command_tail.h"
#include "front/program_driver.h"

namespace orvant {

int RunDosProgram() {
    const std::vector<std::string> arguments = TailArguments(CommandTail());
    std::vector<const char*> argv{"ORVANT"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    Console console;
    return RunWithArguments(console, static_cast<int>(argv.size()), argv.data(), HelpStyle::Dos);
}

}  // namespace orvant
