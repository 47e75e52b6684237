// FLOOR.COM FILE: the floor a DOS listing is measured against, built the
// same way as ORVANT.COM (cmake/msdos-i386.cmake): the file read from its
// end in the blocks a DOS listing reads (16 KiB, pwad/dos_block_sizes.h) by
// int 21h, every byte ORed into an accumulator 4 bytes a step, nothing else.
// It prints the accumulated byte, so that the reads cannot be left out.
#include <cstdint>
#include <string>
#include <vector>

#include "base/dos_handles.h"
#include "base/dos_runtime.h"
#include "base/trapped_failure.h"
#include "front/dos_command_tail.h"
#include "pwad/dos_block_sizes.h"

namespace orvant {

void FailToTrap(std::string, std::string) { ExitToDos(ExitFailure); }
void FailForOutput() { ExitToDos(ExitFailure); }
void SettleRun() {}

namespace {

// A seek that fails ends the run.
std::uint32_t Seek(std::uint16_t handle, std::uint32_t offset, SeekFrom from) {
    const DosPosition position = DosSeek(handle, offset, from);
    if (position.error != 0) ExitToDos(ExitFailure);
    return position.at;
}

alignas(4) char block[ReadBlockBytes];

}  // namespace

int RunDosProgram() {
    const std::vector<std::string> words = TailArguments(CommandTail());
    if (words.empty()) return ExitFailure;
    const DosReply open = DosOpen(words.front().c_str(), 0);
    if (open.error != 0) return ExitFailure;
    const std::uint16_t handle = open.value;
    std::uint32_t accumulated = 0;
    for (std::uint32_t top = Seek(handle, 0, SeekFrom::End); top > 0;) {
        const std::uint32_t base = top > ReadBlockBytes ? top - ReadBlockBytes : 0;
        Seek(handle, base, SeekFrom::Start);
        const auto count = static_cast<std::uint16_t>(top - base);
        const DosReply read = DosRead(handle, block, count);
        if (read.error != 0 || read.value != count) return ExitFailure;
        const auto* words32 = reinterpret_cast<const std::uint32_t*>(block);
        for (std::uint32_t i = 0; i < count / 4u; ++i) accumulated |= words32[i];
        top = base;
    }
    const auto byte = static_cast<std::uint8_t>(accumulated | accumulated >> 8 | accumulated >> 16 | accumulated >> 24);
    const std::string line = std::to_string(byte) + "\r\n";
    return DosWrite(1, line.data(), static_cast<std::uint16_t>(line.size())).error != 0 ? ExitFailure : ExitSuccess;
}

}  // namespace orvant
