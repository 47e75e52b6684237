// TICKS.COM: prints the BIOS's clock ticks since midnight (about 54.9 ms
// each), for the DOS benchmark's times taken inside DOSBox (bench/run-dos.sh).
#include <cstdint>
#include <string>

#include "base/dos_calls.h"
#include "base/dos_handles.h"
#include "base/dos_runtime.h"
#include "base/trapped_failure.h"

namespace orvant {

void FailToTrap(std::string, std::string) { ExitToDos(ExitFailure); }
void FailForOutput() { ExitToDos(ExitFailure); }
void SettleRun() {}

int RunDosProgram() {
    const std::string line = std::to_string(BiosTickCount()) + "\r\n";
    return DosWrite(1, line.data(), static_cast<std::uint16_t>(line.size())).error != 0 ? ExitFailure : ExitSuccess;
}

}  // namespace orvant
