// The order of a run, from the banner to the one way out.
#pragma once

#include <string>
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
// points them: Windows takes /? too, and has the manual as orvant.txt.
enum class HelpStyle { Posix, Windows };

// Runs the program on its arguments and returns its exit status.
int RunProgram(Console& console, const ProgramArguments& arguments, HelpStyle help);

// The whole program, for the entry point of each system (main, wmain): the
// standard descriptors made safe, the arguments after the program's name
// copied as the system hands them over (bytes on POSIX, UTF-16 on Windows)
// and as the text the program reads (ArgumentText), then the run on the
// console, from taking it to giving it back, around RunProgram. Memory
// running out where the error trap cannot take it (while the arguments are
// copied, before the trap is armed, or in its own line) ends the run with
// "orvant: out of memory" on standard error and exit status 1, the terminal
// given back. Returns the exit status.
int RunWithArguments(int argc, const SystemText::value_type* const* argv, HelpStyle help);

}  // namespace orvant
