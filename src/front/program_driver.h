// The order of a run, from the banner to the one way out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pwad/pwad_file.h"

namespace orvant {

struct Console;

// The arguments the program was started with, after its own name.
struct ProgramArguments {
    std::vector<std::string> text;    // as bytes (UTF-8 on Windows): what is read and shown
    std::vector<SystemText> system;   // as the system handed them over: what the PWAD is opened by
};

// How people ask a program of this system for help, and where its help
// points them: Windows and DOS take /? too, and have the manual as
// orvant.txt (ORVANT.TXT on DOS) beside the program.
enum class HelpStyle { Posix, Windows, Dos };

// Runs the program on its arguments and returns its exit status. A failure
// leaves it by the system's trap (base/trapped_failure.h); where that is a
// throw, front/thrown_run.h catches it and ends the run (RunProgramCatching).
int RunProgram(Console& console, const ProgramArguments& arguments, HelpStyle help);

// The whole program, for the entry point of each system (main, wmain) on the
// console it keeps (which outlives a failure that leaves by a throw): the
// standard descriptors made safe, the arguments after the program's name
// copied as the system hands them over (bytes on POSIX, UTF-16 on Windows)
// and as the text the program reads (ArgumentText), then the run on the
// console, from taking it to giving it back, around RunProgram. Returns the
// exit status.
int RunWithArguments(Console& console, int argc, const SystemText::value_type* const* argv, HelpStyle help);

// The trap's work, the one end of a failed run, for each system's trap:
// after a failure in the steps that name the PWAD, the trap's line ("Error:
// Cannot find PWAD") on standard output and status 1, or, once the names are
// written (SettleRun), status 0; the cause (and aftermath) on standard error
// in both; then the rest of the run's end as it would have come (the last
// output, the console given back, the causes). Elsewhere (memory running out
// before or while the console starts, or inside this end itself), the output
// not yet sent is dropped, the console given back, and "orvant: " and the
// cause alone go to standard error, status 1. Returns the exit status.
int EndRunAtTrap(std::string_view cause, std::string_view aftermath = {});

// The end of a run whose output failed (FailForOutput): the rest of the
// run's end, status 1.
int EndRunAtFailedOutput();

}  // namespace orvant
