// orvant on Windows: lists the levels of a DOOM or DOOM 2 PWAD, or moves one
// level to another slot by renaming its marker in place.
#include "front/thrown_run.h"

// The wide entry point: the C runtime's argument list in UTF-16. The words
// are read in UTF-8, as a POSIX system hands them to main; the PWAD is opened
// by its argument as it came, so that a name that is not valid UTF-16 (a lone
// surrogate) names exactly its file. The name is wmain's, so it keeps C
// linkage for the C runtime's start-up code, which declares it in no header.
extern "C" int wmain(int argc, wchar_t** argv);

extern "C" int wmain(int argc, wchar_t** argv) {
    return orvant::RunCatchingFailures(argc, argv, orvant::HelpStyle::Windows);
}
