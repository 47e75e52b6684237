// The DOS build's own small runtime (dos_start.cpp, dos_runtime.cpp): the
// start, which hands over to the program's entry, and the way back to DOS.
// No C library and no libgcc stand behind the program: what the compiler and
// the standard library's headers call is defined there.
#pragma once

#include <cstdint>

namespace orvant {

// The program, run by the start once the stack is set, the zeroed data
// cleared and the static constructors run; its result is the exit status.
// The entry file (dos_main.cpp, or a test's) defines it.
int RunDosProgram();

// Ends the run with this status (int 21h AH=4Ch), which a batch file tests
// with IF ERRORLEVEL.
[[noreturn]] void ExitToDos(int status);

// The heap's arena: the bytes between the zeroed data's end and the stack's
// reserve, taken by operator new.
std::uint32_t ArenaBytes();

// The segment of the program's PSP, as DOS handed it to the start (in ES).
std::uint16_t PspSegment();

// The PSP: the command tail's length byte at 80h, its bytes from 81h.
inline constexpr std::uint16_t CommandTailLength = 0x80;
inline constexpr std::uint16_t CommandTailBytes = 0x81;
inline constexpr std::uint16_t EnvironmentSegment = 0x2C;  // word: the environment's segment

}  // namespace orvant
