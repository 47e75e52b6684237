// DOS's calls on files by their handles (int 21h), one interrupt each, as
// the console, the file layer and the DOS test and benchmark programs make
// them. The program's data lie in its one segment, so a buffer is its near
// address, and a call moves less than 64 KiB.
#pragma once

#include <cstdint>

#include "base/dos_calls.h"
#include "base/system_message.h"

namespace orvant {

// What a call gave: AX (a handle, the bytes moved), or DOS's error code.
struct [[nodiscard]] DosReply {
    std::uint16_t value = 0;
    SystemError error = 0;
};

inline std::uint16_t NearAddress(const void* bytes) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(bytes));
}

inline DosReply CallDosFor(DosRegisters& r) {
    CallDos(r);
    return r.carry ? DosReply{0, r.ax} : DosReply{r.ax, 0};
}

// AH=3Dh: the existing file or device of that name, for access AL: 0 to
// read, 1 to write, 2 both.
inline DosReply DosOpen(const char* name, std::uint8_t access) {
    DosRegisters r;
    r.ax = static_cast<std::uint16_t>(0x3D00 | access);
    r.dx = NearAddress(name);
    return CallDosFor(r);
}

// AH=3Ch: a new file of that name, or the old one emptied.
inline DosReply DosCreate(const char* name) {
    DosRegisters r;
    r.ax = 0x3C00;
    r.dx = NearAddress(name);
    return CallDosFor(r);
}

// AH=3Eh.
inline void DosClose(std::uint16_t handle) {
    DosRegisters r;
    r.ax = 0x3E00;
    r.bx = handle;
    CallDos(r);
}

// AH=3Fh and AH=40h: at most count bytes moved at the position; value:
// the bytes moved.
inline DosReply DosTransfer(std::uint16_t function, std::uint16_t handle, const void* bytes, std::uint16_t count) {
    DosRegisters r;
    r.ax = function;
    r.bx = handle;
    r.cx = count;
    r.dx = NearAddress(bytes);
    return CallDosFor(r);
}

inline DosReply DosRead(std::uint16_t handle, void* bytes, std::uint16_t count) {
    return DosTransfer(0x3F00, handle, bytes, count);
}

// Of no bytes, it cuts or stretches the file to end at the position.
inline DosReply DosWrite(std::uint16_t handle, const void* bytes, std::uint16_t count) {
    return DosTransfer(0x4000, handle, bytes, count);
}

// AH=42h: the position moved to offset from the file's start (AL 0) or
// its end (AL 2); at: where it now is.
struct [[nodiscard]] DosPosition {
    std::uint32_t at = 0;
    SystemError error = 0;
};
enum class SeekFrom : std::uint8_t { Start = 0, End = 2 };
inline DosPosition DosSeek(std::uint16_t handle, std::uint32_t offset, SeekFrom from) {
    DosRegisters r;
    r.ax = static_cast<std::uint16_t>(0x4200 | static_cast<std::uint8_t>(from));
    r.bx = handle;
    r.cx = static_cast<std::uint16_t>(offset >> 16);
    r.dx = static_cast<std::uint16_t>(offset);
    CallDos(r);
    if (r.carry) return {0, r.ax};
    return {static_cast<std::uint32_t>(r.dx) << 16 | r.ax, 0};
}

}  // namespace orvant
