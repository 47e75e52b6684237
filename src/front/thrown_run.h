// The trap's catch, where the trap is a throw (POSIX and Windows): the one
// place a failure is caught, in the system's entry (main.cpp,
// windows_main.cpp) and, for RunProgram, in the unit tests. Included by
// those alone.
#pragma once

#include <exception>
#include <new>
#include <optional>

#include "base/thrown_failure.h"
#include "console/text_console.h"
#include "front/program_driver.h"

namespace orvant {

// Ends the run by the failure caught; a failure of that end in its turn
// ends it by that one (the trap's end then goes the plain way, and an
// output that failed has nothing more to send), so that the loop ends.
inline int EndThrownRun(std::exception_ptr failure) {
    for (;;) {
        try {
            try {
                std::rethrow_exception(failure);
            } catch (const TrappedFailure& trapped) {
                return EndRunAtTrap(trapped.cause, trapped.aftermath);
            } catch (const OutputFailed&) {
                return EndRunAtFailedOutput();
            } catch (const std::bad_alloc&) {
                return EndRunAtTrap("out of memory");
            } catch (const std::exception& other) {
                return EndRunAtTrap(other.what());
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
}

// The whole program, for main and wmain.
inline int RunCatchingFailures(int argc, const SystemText::value_type* const* argv, HelpStyle help) {
    std::optional<Console> console;  // outlives the throw, for the trap's end
    try {
        console.emplace();
        return RunWithArguments(*console, argc, argv, help);
    } catch (...) {
        return EndThrownRun(std::current_exception());
    }
}

// RunProgram as the entry runs it, for the unit tests.
inline int RunProgramCatching(Console& console, const ProgramArguments& arguments, HelpStyle help) {
    try {
        return RunProgram(console, arguments, help);
    } catch (...) {
        return EndThrownRun(std::current_exception());
    }
}

}  // namespace orvant
