// The listing for launchers and scripts: the levels of one or more PWADs,
// one a line, and nothing else on standard output.
#pragma once

#include <string>
#include <vector>

#include "pwad/pwad_file.h"

namespace orvant {

struct Console;

// A file to list: its name as given on the command line, which the lines
// show, and the same argument as the system handed it over, which it is
// opened by.
struct ListedFile {
    std::string shown;
    SystemText typed;
};

// Lists each file's levels in file order, one a line ending in LF, as
// console.output takes them (bytes as they are): the level alone for one
// file; for several, the file's name, a colon and the level, as grep shows
// the matches of several files. Names whose number bytes are not digits
// (MAPINFO's MAPIN) are left out. A file that cannot be read or is no PWAD
// gets its cause, and the other files are still listed. Returns the exit
// status: 1 when any file failed; a file without levels is no failure.
int ListLevelsForScripts(Console& console, const std::vector<ListedFile>& files);

}  // namespace orvant
