// The order of a run, from the banner to the one way out.
#pragma once

#include <string_view>

namespace orvant {

struct Console;
struct PwadFile;

// Runs the program on one command line and returns its exit status.
int RunProgram(Console& console, std::string_view commandLine);

// The single way out: closes the PWAD if it is open, hands the last output to
// standard output and yields the exit status.
int EndProgram(Console& console, PwadFile& pwad, int status);

}  // namespace orvant
