// The trap on DOS, which has no exception runtime: a direct end of the run,
// from where the failure was found, through the driver's one end (the trap's
// line or the settled status, the last output, the screen given back, the
// causes on DOS handle 2), then int 21h AH=4Ch with its status. DOS closes
// the program's files as it ends it; nothing else is held that DOS would
// not give back.
#include "base/dos_runtime.h"
#include "base/trapped_failure.h"
#include "front/program_driver.h"

namespace orvant {

void FailToTrap(std::string cause, std::string aftermath) { ExitToDos(EndRunAtTrap(cause, aftermath)); }

void FailForOutput() { ExitToDos(EndRunAtFailedOutput()); }

}  // namespace orvant
