// orvant: lists the levels of a DOOM or DOOM 2 PWAD, or moves one level to
// another slot by renaming its marker in place.
#include "front/program_driver.h"

int main(int argc, char** argv) { return orvant::RunWithArguments(argc, argv, orvant::HelpStyle::Posix); }
