// The trap on this system: a throw, caught in its entry (front/thrown_run.h),
// after the frames between have given back what they hold.
#include "base/thrown_failure.h"
#include "base/trapped_failure.h"

namespace orvant {

void FailToTrap(std::string cause, std::string aftermath) { throw TrappedFailure(std::move(cause), std::move(aftermath)); }

void FailForOutput() { throw OutputFailed{}; }

}  // namespace orvant
