// The program's start. DOS enters it with ES on the PSP; for a .COM, CS, DS
// and SS are that segment too, at offset 100h, with SP near its top; for an
// .EXE, SS is the data's segment, as its header names it. The start sets DS
// and ES to SS (the same for a .COM), keeps the PSP's segment, clears the
// upper halves of ESP and EBP (the compiler's code addresses the stack
// through them), clears the zeroed data, which the file does not hold, runs
// the static constructors, and then the program.
#include <cstdint>

#include "base/dos_runtime.h"

extern "C" {
extern char __bss_start[];
extern char __bss_end[];
using StaticConstructor = void (*)();
extern StaticConstructor __init_array_start[];
extern StaticConstructor __init_array_end[];
[[noreturn]] void DosStart(std::uint32_t psp);
}

namespace {
std::uint16_t pspSegment;
}

// The first bytes of the file: section .dos_start comes first in the layout
// (cmake/msdos-com.ld). The stack stays where DOS put it; the interrupts
// need no masking, since SS does not change.
asm(".section .dos_start, \"ax\"\n"
    ".globl _start\n"
    "_start:\n"
    "    cld\n"
    "    movw %es, %bx\n"
    "    movw %ss, %ax\n"
    "    movw %ax, %ds\n"
    "    movw %ax, %es\n"
    "    movzwl %sp, %esp\n"
    "    xorl %ebp, %ebp\n"
    "    movzwl %bx, %eax\n"
    "    pushl %eax\n"
    "    call DosStart\n"
    ".text\n");

// Called from the assembly above alone: kept whatever the optimiser sees.
extern "C" [[noreturn, gnu::used]] void DosStart(std::uint32_t psp) {
    // Written byte by byte by hand: memset is not to be called before the
    // zeroed data that it might use is zeroed.
    for (volatile char* byte = __bss_start; byte != __bss_end; ++byte) *byte = 0;
    pspSegment = static_cast<std::uint16_t>(psp);
    for (StaticConstructor* call = __init_array_start; call != __init_array_end; ++call) (*call)();
    orvant::ExitToDos(orvant::RunDosProgram());
}

namespace orvant {

std::uint16_t PspSegment() { return pspSegment; }

void ExitToDos(int status) {
    const auto ax = static_cast<std::uint16_t>(0x4C00 | (static_cast<unsigned>(status) & 0xFF));
    asm volatile("int $0x21" : : "a"(ax));
    __builtin_unreachable();
}

}  // namespace orvant
