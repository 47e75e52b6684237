// The one way a failing operation leaves its caller.
//
// File operations and cursor placement never hand an error code back to the
// program's steps: they throw TrappedFailure, which only the driver catches.
// Whatever was running is abandoned there, and the run ends with the single
// "Cannot find PWAD" line on standard output; the cause it carries goes to
// standard error, so that the user can tell what to fix while scripts still
// read the same line for every cause.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "base/system_message.h"

namespace orvant {

struct TrappedFailure : std::exception {
    explicit TrappedFailure(std::string why, std::string left = {})
        : cause(std::move(why)), aftermath(std::move(left)) {}
    const char* what() const noexcept override { return cause.c_str(); }
    std::string cause;  // one line: what failed and, where the system told, why
    std::string aftermath;  // a second line where the failure left the file
                            // other than it was: what it may now hold; else empty
};

[[noreturn]] inline void FailToTrap(std::string cause, std::string aftermath = {}) {
    throw TrappedFailure(std::move(cause), std::move(aftermath));
}

// Standard output (or the terminal a question is shown on) refused a write.
// It ends the run at once, without the trap's line, which could not be
// delivered either; the console keeps the cause. Not a std::exception, so
// that it passes the trap by.
struct OutputFailed {};

// "what: the system's words", the form of every cause that has a code; what
// alone when the system gave none.
inline std::string CauseOf(std::string_view what, SystemError error) {
    return error == 0 ? std::string(what) : std::string(what) + ": " + SystemMessage(error);
}

// Exit statuses: a run that did what was asked, and one that did not.
inline constexpr int ExitSuccess = 0;
inline constexpr int ExitFailure = 1;

}  // namespace orvant
