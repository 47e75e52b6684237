// orvant: lists the levels of a DOOM or DOOM 2 PWAD, or moves one level to
// another slot by renaming its marker in place.
#include "front/thrown_run.h"

int main(int argc, char** argv) { return orvant::RunCatchingFailures(argc, argv, orvant::HelpStyle::Posix); }
