// DOSTEST.COM: the DOS layers run in DOS, one case per first word of the
// command tail, each printing what tests/run-dos.sh compares:
//   WORDS ...      each word of the command tail, one [word] line each
//   FILE name      the file layer on an existing file: opened read-write,
//                  its length, 4 bytes written at 4 (and none, which cuts
//                  nothing) and read back, synced,
//                  lengthened by 3 and cut back; then a missing file's open
//   READONLY name  the opens of a read-only file, the strongest first, and
//                  a write where one opened for writing
//   DIV            64-bit divisions, quotient and remainder
//   BYTES          memmove over itself both ways, memset, memcmp, memchr
//   ARENA          the arena's bytes freed and taken again; then more than
//                  it holds, which goes to the trap
//   ENV name       an environment variable's value
//   BOTTOM         "BOTTOM ROW" put on the screen's last row by the BIOS,
//                  the cursor back at the top: the row the window leaves be
//   SCREEN n       the console on the screen: n numbered lines printed
//   KEY            the console's one key: the line, then the key's bytes
#include <cstring>
#include <string>
#include <vector>

#include "base/dos_calls.h"
#include "base/dos_runtime.h"
#include "base/trapped_failure.h"
#include "console/dos_console.h"
#include "console/system_console.h"
#include "console/text_console.h"
#include "front/dos_command_tail.h"
#include "pwad/system_pwad_file.h"

namespace orvant {

// The trap of this test program: the cause, and the run's end.
void FailToTrap(std::string cause, std::string) {
    GiveScreenBack();
    WriteErrorLine("orvant: " + cause);
    ExitToDos(ExitFailure);
}

void FailForOutput() {
    GiveScreenBack();
    ExitToDos(ExitFailure);
}

void SettleRun() {}

namespace {

void Say(std::string_view line) {
    static_cast<void>(WriteAll(1, line));
    static_cast<void>(WriteAll(1, "\r\n"));
}

std::string Hex(std::uint64_t value) {
    std::string digits;
    for (int shift = 60; shift >= 0; shift -= 4) digits += "0123456789abcdef"[value >> shift & 0xF];
    return digits;
}

std::string Tail() {
    const std::uint16_t psp = PspSegment();
    std::string tail;
    const std::size_t length = FarByte(psp, CommandTailLength);
    for (std::size_t i = 0; i <= length && i < 127; ++i) {
        tail += static_cast<char>(FarByte(psp, static_cast<std::uint16_t>(CommandTailBytes + i)));
    }
    return tail;
}

int Number(const std::string& digits) {
    int value = 0;
    for (const char c : digits) value = value * 10 + (c - '0');
    return value;
}

std::string Error(SystemError error) { return std::to_string(error) + " " + SystemMessage(error); }

int Words(const std::vector<std::string>& words) {
    for (std::size_t i = 1; i < words.size(); ++i) Say("[" + words[i] + "]");
    return ExitSuccess;
}

int FileLayer(const std::string& name) {
    const OpenAttempt opened = OpenExistingFile(name, true, true);
    if (opened.handle == NoFileHandle) {
        Say("open " + Error(opened.error));
        return ExitFailure;
    }
    PwadFile pwad;
    pwad.handle = opened.handle;
    pwad.readable = pwad.writable = true;
    pwad.path = name;
    Say("length " + std::to_string(Length(pwad)));
    const Transfer written = WriteSome(pwad.handle, 4, "ABCD", 4);
    Say("written " + std::to_string(written.bytes) + " " + std::to_string(written.error));
    const Transfer none = WriteSome(pwad.handle, 4, "", 0);
    Say("none written " + std::to_string(none.bytes) + " " + std::to_string(Length(pwad)));
    char back[8] = {};
    const Transfer read = ReadSome(pwad.handle, 2, back, 6);
    Say("read " + std::to_string(read.bytes) + " " + std::string(back, read.bytes));
    const Transfer atEnd = ReadSome(pwad.handle, Length(pwad), back, 8);
    Say("at end " + std::to_string(atEnd.bytes) + " " + std::to_string(atEnd.error));
    Say("sync " + std::to_string(SyncFile(pwad)));
    const FileOffset length = Length(pwad);
    const SystemError longer = SetFileLength(pwad, length + 3);
    Say("longer " + std::to_string(longer) + " " + std::to_string(Length(pwad)));
    const SystemError shorter = SetFileLength(pwad, length);
    Say("back " + std::to_string(shorter) + " " + std::to_string(Length(pwad)));
    Say("before " + std::to_string(ReadSome(pwad.handle, -1, back, 8).error));
    Say("lock " + std::to_string(TryLockWholeFile(pwad)));
    CloseFile(pwad.handle);
    const OpenAttempt missing = OpenExistingFile("NOSUCH.WAD", true, false);
    Say("missing " + Error(missing.error) + " refusal " + std::to_string(IsAccessRefusal(missing.error)));
    return ExitSuccess;
}

// Each access in the order the program asks for them, and what a write
// through the first handle gets.
int ReadOnly(const std::string& name) {
    constexpr struct {
        const char* name;
        bool readable, writable;
    } accesses[] = {{"read-write", true, true}, {"write-only", false, true}, {"read-only", true, false}};
    for (const auto& access : accesses) {
        const OpenAttempt opened = OpenExistingFile(name, access.readable, access.writable);
        std::string line = std::string(access.name) + " ";
        if (opened.handle == NoFileHandle) {
            line += Error(opened.error) + " refusal " + std::to_string(IsAccessRefusal(opened.error));
        } else {
            line += "opened";
            if (access.writable) line += ", write " + Error(WriteSome(opened.handle, 0, "X", 1).error);
            CloseFile(opened.handle);
        }
        Say(line);
    }
    return ExitSuccess;
}

// memmove both ways over itself, memcmp's sign, memchr, memset.
int Bytes() {
    char text[] = "0123456789";
    std::memmove(text + 2, text, 5);
    Say(text);
    std::memmove(text, text + 3, 5);
    Say(text);
    std::memset(text + 8, '-', 2);
    Say(text);
    Say(std::to_string(std::memcmp("ab\xF0", "ab\x10", 3) > 0) + " " + std::to_string(std::memcmp("ab", "ac", 2) < 0));
    const void* found = std::memchr(text, '-', sizeof text);
    Say(std::to_string(static_cast<const char*>(found) - text));
    // A match at the last byte, none, and none in no bytes.
    const auto at = [&](char byte, std::size_t count) {
        const void* place = std::memchr(text, byte, count);
        return place == nullptr ? std::string("-") : std::to_string(static_cast<const char*>(place) - text);
    };
    Say(at('\0', sizeof text) + " " + at('x', sizeof text) + " " + at('1', 0) + " " + at('1', 1));
    return ExitSuccess;
}

int Division() {
    volatile std::int64_t a = 0x123456789ABCDEFLL;
    volatile std::int64_t b = 1000003;
    volatile std::int64_t negative = -7777777777LL;
    volatile std::uint64_t big = 0xFFFFFFFFFFFFFFFFULL;
    volatile std::uint64_t small = 10;
    volatile std::uint64_t high = 0x100000001ULL;
    Say(std::to_string(a / b) + " " + std::to_string(a % b));
    Say(std::to_string(negative / b) + " " + std::to_string(negative % b));
    Say(std::to_string(a / negative) + " " + std::to_string(a % negative));
    Say(Hex(big / small) + " " + Hex(big % small));
    Say(Hex(big / high) + " " + Hex(big % high));
    return ExitSuccess;
}

int Arena() {
    const std::uint32_t bytes = ArenaBytes();
    Say("arena above 8 KiB " + std::to_string(bytes > 8192));
    // The same most that fits, taken twice: what was given back is taken again.
    for (int round = 0; round < 2; ++round) {
        std::vector<char*> blocks;
        for (;;) {
            if (blocks.size() * 1024 + 2048 > bytes) break;
            blocks.push_back(new char[1000]);
        }
        Say("taken " + std::to_string(blocks.size()));
        for (char* block : blocks) delete[] block;
    }
    // The blocks given back make one again: as large as all of them.
    char* volatile whole = new char[bytes - 1024];
    whole[0] = 1;
    delete[] whole;
    Say("whole again");
    std::string grown;
    for (int i = 0; i < 200; ++i) grown += "0123456789";
    Say("grown " + std::to_string(grown.size()));
    // Stored through, so that the compiler keeps the allocation.
    char* volatile tooMuch = new char[bytes];
    tooMuch[0] = 1;
    Say("not reached");
    return ExitSuccess;
}

int Environment(const std::string& name) {
    const char* value = getenv(name.c_str());
    Say(value == nullptr ? "unset" : "[" + std::string(value) + "]");
    return ExitSuccess;
}

int ScreenLines(int count) {
    Console console;
    StartConsole(console);
    for (int i = 1; i <= count; ++i) PrintLine(console, "LINE " + std::to_string(i) + " \x01\xB0\xDB");
    FinishConsole(console);
    return ExitSuccess;
}

void PlaceBiosCursor(int row, int column) {
    DosRegisters r;
    r.ax = 0x0200;
    r.dx = static_cast<std::uint16_t>(row << 8 | column);
    CallVideoBios(r);
}

int BottomRow() {
    PlaceBiosCursor(24, 0);
    for (const char c : std::string_view("BOTTOM ROW")) {
        DosRegisters r;
        r.ax = static_cast<std::uint16_t>(0x0A00 | static_cast<unsigned char>(c));
        r.cx = 1;
        CallVideoBios(r);
        DosRegisters where;
        where.ax = 0x0300;
        CallVideoBios(where);
        PlaceBiosCursor(24, (where.dx & 0xFF) + 1);
    }
    PlaceBiosCursor(0, 0);
    return ExitSuccess;
}

int OneKey() {
    Console console;
    StartConsole(console);
    PrintQuestionLine(console, "PRESS A KEY");
    const Key key = WaitForKey(console);
    std::string shown = "KEY";
    for (const char c : key.bytes) shown += " " + std::to_string(static_cast<unsigned char>(c));
    if (key.inputEnded) shown += " ENDED";
    PrintLine(console, shown);
    FinishConsole(console);
    return ExitSuccess;
}

}  // namespace

int RunDosProgram() {
    if (!OpenClosedStandardDescriptors()) return ExitFailure;
    const std::vector<std::string> words = TailArguments(Tail());
    const std::string first = words.empty() ? "" : words[0];
    const std::string second = words.size() > 1 ? words[1] : "";
    if (first == "WORDS") return Words(words);
    if (first == "FILE") return FileLayer(second);
    if (first == "READONLY") return ReadOnly(second);
    if (first == "DIV") return Division();
    if (first == "BYTES") return Bytes();
    if (first == "ARENA") return Arena();
    if (first == "ENV") return Environment(second);
    if (first == "SCREEN") return ScreenLines(Number(second));
    if (first == "KEY") return OneKey();
    if (first == "BOTTOM") return BottomRow();
    Say("no such case");
    return ExitFailure;
}

}  // namespace orvant
