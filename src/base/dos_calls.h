// The calls of DOS and the BIOS as the DOS build makes them: one interrupt
// with the registers it reads and sets, and the bytes of memory outside the
// program's segment (the BIOS data area, the environment, video memory).
// The program's data, its stack and its heap lie in one segment: DS = ES =
// SS, which the start sets; FS alone is loaded here, for a far read or
// write.
#pragma once

#include <cstdint>

namespace orvant {

// The program's own error code, beside DOS's (all below 100h): a file longer
// than the build reads (LongestFile, pwad/block_sizes.h).
inline constexpr unsigned long FileTooLong = 0x100;

struct DosRegisters {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
    std::uint16_t si = 0;
    std::uint16_t di = 0;
    bool carry = false;  // DOS: the call failed, AX its error code
    bool zero = false;   // int 16h AH=01h: no key waits
};

// EBP is saved around the call: some BIOSes change BP in int 10h's scroll,
// and the compiler keeps values in EBP, the frame pointer being left out.
#define ORVANT_DOS_INTERRUPT(number)                                                             \
    bool carry = false;                                                                          \
    bool zero = false;                                                                           \
    asm volatile("push %%ebp\n\tint $" #number "\n\tpop %%ebp"                                   \
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di),     \
                   "=@ccc"(carry), "=@ccz"(zero)                                                 \
                 :                                                                               \
                 : "memory");                                                                    \
    r.carry = carry;                                                                             \
    r.zero = zero;

inline void CallDos(DosRegisters& r) { ORVANT_DOS_INTERRUPT(0x21) }
inline void CallVideoBios(DosRegisters& r) { ORVANT_DOS_INTERRUPT(0x10) }
inline void CallKeyboardBios(DosRegisters& r) { ORVANT_DOS_INTERRUPT(0x16) }

#undef ORVANT_DOS_INTERRUPT

inline std::uint8_t FarByte(std::uint16_t segment, std::uint16_t offset) {
    std::uint8_t value = 0;
    const std::uint32_t at = offset;
    asm volatile("mov %w1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(value) : "r"(segment), "r"(at) : "memory");
    return value;
}

inline std::uint16_t FarWord(std::uint16_t segment, std::uint16_t offset) {
    return static_cast<std::uint16_t>(FarByte(segment, offset) | FarByte(segment, offset + 1u) << 8);
}

inline void SetFarByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    const std::uint32_t at = offset;
    asm volatile("mov %w0, %%fs\n\tmovb %1, %%fs:(%2)" : : "r"(segment), "q"(value), "r"(at) : "memory");
}

// The BIOS data area, and what the program reads of it.
inline constexpr std::uint16_t BiosDataSegment = 0x40;
inline constexpr std::uint16_t BiosColumns = 0x4A;     // word: columns of the text mode
inline constexpr std::uint16_t BiosActivePage = 0x62;  // byte
inline constexpr std::uint16_t BiosRowsLess1 = 0x84;   // byte: rows - 1 (EGA and later; 0 before)
inline constexpr std::uint16_t BiosTicks = 0x6C;       // dword: timer ticks since midnight, 18.2 a second

// The clock's ticks since midnight (the BIOS's count: about 54.9 ms each).
inline std::uint32_t BiosTickCount() {
    return FarWord(BiosDataSegment, BiosTicks) |
           static_cast<std::uint32_t>(FarWord(BiosDataSegment, BiosTicks + 2u)) << 16;
}

}  // namespace orvant
