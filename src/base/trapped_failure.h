// The one way a failing operation leaves its caller.
//
// File operations and cursor placement never hand an error code back to the
// program's steps: they go to the trap, FailToTrap, and do not come back.
// Whatever was running is abandoned, and the run ends with the single
// "Cannot find PWAD" line on standard output; the cause it carries goes to
// standard error, so that the user can tell what to fix while scripts still
// read the same line for every cause. How the trap is reached is each
// system's own (a throw caught in its entry where C++ has exceptions, a
// direct end of the process where it has none): this code holds no try,
// catch or throw, and what is done at the trap is the driver's
// (EndRunAtTrap, front/program_driver.h).
#pragma once

#include <string>
#include <string_view>

#include "base/system_message.h"

namespace orvant {

// Ends the operation, and the run with it: cause is one line, what failed
// and, where the system told, why; aftermath a second line where the
// failure left the file other than it was (what it may now hold), else
// empty.
[[noreturn]] void FailToTrap(std::string cause, std::string aftermath = {});

// Standard output (or the terminal a question is shown on) refused a write.
// It ends the run at once, without the trap's line, which could not be
// delivered either; the console keeps the cause.
[[noreturn]] void FailForOutput();

// From here on the run has done what it was asked (its names are written):
// a failure after this is told on standard error, and the status stays
// success. Nothing when no run is going on (a unit test's own call).
void SettleRun();

// "what: the system's words", the form of every cause that has a code; what
// alone when the system gave none.
inline std::string CauseOf(std::string_view what, SystemError error) {
    return error == 0 ? std::string(what) : std::string(what) + ": " + SystemMessage(error);
}

// Exit statuses: a run that did what was asked, and one that did not.
inline constexpr int ExitSuccess = 0;
inline constexpr int ExitFailure = 1;

}  // namespace orvant
