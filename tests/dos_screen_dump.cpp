// SCRDUMP.COM name: writes the text screen as video memory holds it (segment
// B800h, the colour text modes' page 0), the character of each cell without
// its colour, one line of the screen's columns for each row, CR LF after
// each, to the file of that name; the screen's size from the BIOS data area.
// Its first line tells the cursor as the BIOS has it: "CURSOR row column
// shape", 1-based, the shape as CX gives it (start and end scan lines, in
// hexadecimal).
#include <string>
#include <vector>

#include "base/dos_calls.h"
#include "base/dos_handles.h"
#include "base/dos_runtime.h"
#include "base/trapped_failure.h"
#include "front/dos_command_tail.h"

namespace orvant {

void FailToTrap(std::string, std::string) { ExitToDos(ExitFailure); }
void FailForOutput() { ExitToDos(ExitFailure); }
void SettleRun() {}

int RunDosProgram() {
    const std::vector<std::string> words = TailArguments(CommandTail());
    if (words.empty()) return ExitFailure;
    const int columns = FarWord(BiosDataSegment, BiosColumns);
    const int rowsLess1 = FarByte(BiosDataSegment, BiosRowsLess1);
    const int rows = rowsLess1 == 0 ? 25 : rowsLess1 + 1;
    DosRegisters cursor;
    cursor.ax = 0x0300;
    cursor.bx = static_cast<std::uint16_t>(FarByte(BiosDataSegment, BiosActivePage) << 8);
    CallVideoBios(cursor);
    std::string screen = "CURSOR " + std::to_string((cursor.dx >> 8) + 1) + " " + std::to_string((cursor.dx & 0xFF) + 1) + " ";
    for (int shift = 12; shift >= 0; shift -= 4) screen += "0123456789abcdef"[cursor.cx >> shift & 0xF];
    screen += "\r\n";
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            screen += static_cast<char>(FarByte(0xB800, static_cast<std::uint16_t>((row * columns + column) * 2)));
        }
        screen += "\r\n";
    }
    const DosReply create = DosCreate(words.front().c_str());
    if (create.error != 0) return ExitFailure;
    const DosReply written = DosWrite(create.value, screen.data(), static_cast<std::uint16_t>(screen.size()));
    DosClose(create.value);
    return written.error != 0 || written.value != screen.size() ? ExitFailure : ExitSuccess;
}

}  // namespace orvant
