// ORVANT.COM's start. DOS loads the file at offset 100h of a segment that
// it gives whole to the program, after the PSP, and jumps there with CS, DS,
// ES and SS on that segment and SP near its top. The start clears the upper
// halves of ESP and EBP (the compiler's code addresses the stack through
// them), clears the zeroed data, which the file does not hold, runs the
// static constructors, and then the program.
#include <cstdint>

#include "base/dos_runtime.h"

extern "C" {
extern char __bss_start[];
extern char __bss_end[];
using StaticConstructor = void (*)();
extern StaticConstructor __init_array_start[];
extern StaticConstructor __init_array_end[];
[[noreturn]] void DosStart();
}

// The first bytes of the file: section .dos_start comes first in the layout
// (cmake/msdos-com.ld). The stack stays where DOS put it; the interrupts
// need no masking, since SS does not change.
asm(".section .dos_start, \"ax\"\n"
    ".globl _start\n"
    "_start:\n"
    "    cld\n"
    "    movzwl %sp, %esp\n"
    "    xorl %ebp, %ebp\n"
    "    call DosStart\n"
    ".text\n");

// Called from the assembly above alone: kept whatever the optimiser sees.
extern "C" [[noreturn, gnu::used]] void DosStart() {
    // Written byte by byte by hand: memset is not to be called before the
    // zeroed data that it might use is zeroed.
    for (volatile char* byte = __bss_start; byte != __bss_end; ++byte) *byte = 0;
    for (StaticConstructor* call = __init_array_start; call != __init_array_end; ++call) (*call)();
    orvant::ExitToDos(orvant::RunDosProgram());
}

namespace orvant {

void ExitToDos(int status) {
    const auto ax = static_cast<std::uint16_t>(0x4C00 | (static_cast<unsigned>(status) & 0xFF));
    asm volatile("int $0x21" : : "a"(ax));
    __builtin_unreachable();
}

}  // namespace orvant
