// The trap as the DOS build reaches it, standing in for
// src/base/trapped_failure.h while that one still throws: the DOS build puts
// this folder first on its include path, so that "base/trapped_failure.h"
// names this file there. No exception runtime exists on DOS: a failure ends
// the run at once, through the functions the DOS entry (dos_main.cpp)
// defines. Everything else is the shared header's, word for word, so that
// the shared sources see the same names. It goes once the shared header
// reaches the trap through a function each system's entry supplies.
#pragma once

#include <string>
#include <string_view>

#include "base/system_message.h"

namespace orvant {

// What the shared sources name of a caught failure; on DOS nothing is
// thrown, so nothing of it is ever made.
struct TrappedFailure {
    std::string cause;
    std::string aftermath;
};

// Ends the run with the trap's line on standard output and the cause (and
// the aftermath, when not empty) on standard error: dos_main.cpp.
[[noreturn]] void EndRunAtTrap(std::string_view cause, std::string_view aftermath);

[[noreturn]] inline void FailToTrap(std::string cause, std::string aftermath = {}) {
    EndRunAtTrap(cause, aftermath);
}

// Standard output refused a write: dos_main.cpp ends the run with the
// console's cause, without the trap's line.
struct OutputFailed {};
[[noreturn]] void EndRunAfterOutputFailed();

inline std::string CauseOf(std::string_view what, SystemError error) {
    return error == 0 ? std::string(what) : std::string(what) + ": " + SystemMessage(error);
}

inline constexpr int ExitSuccess = 0;
inline constexpr int ExitFailure = 1;

}  // namespace orvant
