// The trap as a throw, for the systems whose C++ has exceptions (POSIX and
// Windows): what FailToTrap and FailForOutput throw there, caught only in
// the system's entry (front/thrown_run.h) and by the unit tests. Included by
// those files alone: the shared code builds without exceptions.
#pragma once

#include <exception>
#include <string>

namespace orvant {

struct TrappedFailure : std::exception {
    explicit TrappedFailure(std::string why, std::string left = {})
        : cause(std::move(why)), aftermath(std::move(left)) {}
    const char* what() const noexcept override { return cause.c_str(); }
    std::string cause;      // as FailToTrap took them
    std::string aftermath;
};

// Not a std::exception, so that it is told apart from every failure that
// carries a cause.
struct OutputFailed {};

}  // namespace orvant
