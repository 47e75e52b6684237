// FLOOR.COM FILE: the floor a DOS listing is measured against, built the
// same way as ORVANT.COM (cmake/msdos-i386.cmake): the file read from its
// end in the blocks a DOS listing reads (16 KiB, pwad/dos_block_sizes.h) by
// int 21h, every byte ORed into an accumulator 4 bytes a step, nothing else.
// It prints the accumulated byte, so that the reads cannot be left out.
#include <cstdint>
#include <string>

#include "base/dos_calls.h"
#include "base/dos_runtime.h"
#include "base/trapped_failure.h"
#include "pwad/dos_block_sizes.h"

namespace orvant {

void FailToTrap(std::string, std::string) { ExitToDos(ExitFailure); }
void FailForOutput() { ExitToDos(ExitFailure); }
void SettleRun() {}

namespace {

std::uint32_t Seek(std::uint16_t handle, std::uint32_t offset, std::uint16_t how) {
    DosRegisters r;
    r.ax = static_cast<std::uint16_t>(0x4200 | how);
    r.bx = handle;
    r.cx = static_cast<std::uint16_t>(offset >> 16);
    r.dx = static_cast<std::uint16_t>(offset & 0xFFFF);
    CallDos(r);
    if (r.carry) ExitToDos(ExitFailure);
    return static_cast<std::uint32_t>(r.dx) << 16 | r.ax;
}

alignas(4) char block[ReadBlockBytes];

}  // namespace

int RunDosProgram() {
    const std::uint16_t psp = PspSegment();
    std::string name;
    for (std::uint16_t i = 0; i < FarByte(psp, CommandTailLength); ++i) {
        const auto c = static_cast<char>(FarByte(psp, static_cast<std::uint16_t>(CommandTailBytes + i)));
        if (c != ' ' && c != '\r') name += c;
    }
    DosRegisters open;
    open.ax = 0x3D00;
    open.dx = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(name.c_str()));
    CallDos(open);
    if (open.carry) return ExitFailure;
    const std::uint16_t handle = open.ax;
    std::uint32_t accumulated = 0;
    for (std::uint32_t top = Seek(handle, 0, 2); top > 0;) {
        const std::uint32_t base = top > ReadBlockBytes ? top - ReadBlockBytes : 0;
        Seek(handle, base, 0);
        DosRegisters read;
        read.ax = 0x3F00;
        read.bx = handle;
        read.cx = static_cast<std::uint16_t>(top - base);
        read.dx = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(block));
        CallDos(read);
        if (read.carry || read.ax != top - base) return ExitFailure;
        const auto* words = reinterpret_cast<const std::uint32_t*>(block);
        for (std::uint32_t i = 0; i < (top - base) / 4; ++i) accumulated |= words[i];
        top = base;
    }
    const auto byte = static_cast<std::uint8_t>(accumulated | accumulated >> 8 | accumulated >> 16 | accumulated >> 24);
    const std::string line = std::to_string(byte) + "\r\n";
    DosRegisters write;
    write.ax = 0x4000;
    write.bx = 1;
    write.cx = static_cast<std::uint16_t>(line.size());
    write.dx = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(line.data()));
    CallDos(write);
    return write.carry ? ExitFailure : ExitSuccess;
}

}  // namespace orvant
