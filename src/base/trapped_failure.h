// The one way a failing operation leaves its caller.
//
// File operations and cursor placement never hand an error code back to the
// program's steps: they throw TrappedFailure, which only the driver catches.
// Whatever was running is abandoned there, and the run ends with the single
// "Cannot find PWAD" line.
#pragma once

#include <exception>

namespace orvant {

struct TrappedFailure : std::exception {
    const char* what() const noexcept override { return "operation failed"; }
};

[[noreturn]] inline void FailToTrap() { throw TrappedFailure{}; }

// Exit statuses: a run that did what was asked, and one that did not.
inline constexpr int ExitSuccess = 0;
inline constexpr int ExitFailure = 1;

}  // namespace orvant
