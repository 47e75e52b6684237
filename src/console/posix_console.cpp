// The console on a POSIX terminal: what system_console.h lists, outside the
// signal handlers (whose side, and the state they reach, is
// posix_signals.cpp). Besides the sequences the renderer lists,
// this file sends ESC [ 6 n once at start to learn where the cursor stands;
// after a stop it sends the renderer's start sequence and ESC [ row ; col H
// again. A terminal that takes no sequences (TERM unset or dumb), one whose
// foreground the run is not in, and one too large for the screen model get
// none of them: there the text goes out as lines of glyphs.
#include "console/system_console.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <wchar.h>

#include "console/cursor_reply.h"
#include "console/posix_signals.h"
#include "console/screen_model.h"
#include "console/terminal_render.h"
#include "console/text_console.h"

namespace orvant {
namespace {

constexpr int DefaultWidth = 80;
constexpr int DefaultHeight = 25;
// The cursor reply is waited for this long at start; one that comes later
// still (a slow link) is taken before the terminal is given back, until
// LateReplyWaitMs after the query, so that it never reaches the shell.
constexpr long long CursorReplyWaitMs = 1000;
constexpr long long LateReplyWaitMs = 2000;
constexpr std::string_view CursorQuery = "\x1b[6n";

// The terminal to read keys and the cursor reply from: standard input when
// it is one, else the process's terminal.
int OpenKeyTerminal(bool inputIsTerminal) {
    if (inputIsTerminal) return STDIN_FILENO;
    return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

// Keys one at a time, unechoed and unwaited for; Ctrl+C, Ctrl+Z, Ctrl+S and
// Enter reach us as the bytes 3, 26, 19 and 13. Nothing waiting is discarded.
void TakeKeyboard(int fd) {
    termios raw{};
    if (tcgetattr(fd, &raw) != 0) return;
    savedTerminal.keyFd = fd;
    savedTerminal.modes = raw;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    savedTerminal.runModes = raw;
    savedTerminal.modesChanged = tcsetattr(fd, TCSANOW, &raw) == 0;
}

// The locale, read once: its character set, and the wcwidth it gives.
bool LocaleIsUtf8() {
    static const bool utf8 = [] {
        std::setlocale(LC_CTYPE, "");
        const char* codeset = nl_langinfo(CODESET);
        return codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
    }();
    return utf8;
}

void ScreenSize(int fd, int& width, int& height) {
    winsize size{};
    const bool known = ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
    width = known ? size.ws_col : DefaultWidth;
    height = known ? size.ws_row : DefaultHeight;
}

// Finds ESC [ row ; column R in bytes; on success cuts it out of bytes.
bool TakeCursorReply(std::string& bytes, int& row, int& column) {
    const CursorReply reply = ParseCursorReply(bytes);
    if (!reply.found) return false;
    row = reply.row;
    column = reply.column;
    bytes.erase(reply.start, reply.size);
    return true;
}

// Reads what fd sends to the end of arrived until a cursor reply is among it
// (cut out, its place in row and column) or the deadline passes.
bool AwaitCursorReply(int fd, std::string& arrived, long long deadlineMs, int& row, int& column) {
    for (;;) {
        if (TakeCursorReply(arrived, row, column)) return true;
        if (!AwaitByte(fd, deadlineMs)) return false;
        char bytes[256];
        const ssize_t n = RetryInterrupted([&] { return read(fd, bytes, sizeof bytes); });
        if (n <= 0) return false;
        arrived.append(bytes, static_cast<std::size_t>(n));
    }
}

// Asks the terminal where its cursor is. Whatever else arrives meanwhile was
// typed ahead and is kept, in order, for the keys. Without a reply in time,
// the cursor is taken to be on the bottom row, and the reply is still
// awaited (and never taken for keys) until the terminal is given back.
void AskCursorPlace(Console& console, int fd, int height, int& row, int& column) {
    row = height;
    column = 1;
    // A query that could not be sent gets no reply to wait for.
    if (WriteAll(fd, CursorQuery) != 0) return;
    const long long asked = MonotonicMs();
    savedTerminal.replyDeadlineMs = asked + LateReplyWaitMs;
    savedTerminal.replyPending = !AwaitCursorReply(fd, console.typedAhead, asked + CursorReplyWaitMs, row, column);
    if (savedTerminal.replyPending) {
        row = height;
        column = 1;
    }
}

// Before the terminal is given back: the late cursor reply, if one is still
// awaited, taken out of the terminal's input.
void TakeLateCursorReply(Console& console) {
    if (!savedTerminal.replyPending) return;
    savedTerminal.replyPending = false;
    int row = 0;
    int column = 0;
    AwaitCursorReply(console.keyFd, console.typedAhead, savedTerminal.replyDeadlineMs, row, column);
}

// Keys read that no question took go back to the terminal's input, where
// the system allows it, for the next program to read as typed. Handed back
// while the modes are still the program's, a Ctrl+C or Ctrl+\ among them
// goes back as a key and signals no one. What is still waiting is read
// first, so that the order stays as typed.
void HandBackKeys(Console& console) {
    if (console.typedAhead.empty() || !savedTerminal.modesChanged) return;
    ReadWaitingKeys(console);
    for (const char byte : console.typedAhead) {
        if (ioctl(console.keyFd, TIOCSTI, &byte) != 0) break;  // refused: the rest is dropped
    }
    console.typedAhead.clear();
}

// TERM tells whether the terminal understands control sequences at all: an
// editor's shell buffer sets it to dumb, and some consoles leave it unset.
bool TerminalTakesSequences() {
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

// Whether the run's process group is the terminal's foreground group; true
// for a terminal that is not the run's own, which has none to compare.
bool InForeground(int fd) {
    const pid_t foreground = tcgetpgrp(fd);
    return foreground == -1 || foreground == getpgrp();
}

void TakeScreen(Console& console, int keyFd) {
    if (!TerminalTakesSequences()) {
        UseGlyphLines(console, LocaleIsUtf8());
        return;
    }
    int width = 0;
    int height = 0;
    ScreenSize(console.outputFd, width, height);
    int row = height;
    int column = 1;
    if (ScreenHoldsWindow(width, height) && savedTerminal.modesChanged) AskCursorPlace(console, keyFd, height, row, column);
    if (!UseTerminal(console, width, height, row, column, LocaleIsUtf8())) return;
    const std::string start = TerminalStartSequence(height);
    savedTerminal.startSize = start.copy(savedTerminal.startSequence, sizeof savedTerminal.startSequence);
    savedTerminal.screenFd = console.outputFd;
    FlushOutput(console);
}

// False when fd cannot be waited on; an end of input or a hang-up counts as
// readable, for the read to tell.
bool WaitUntilReadable(int fd) {
    const int events = AwaitInput(fd, NoDeadline);
    return events > 0 && (events & POLLNVAL) == 0;
}

}  // namespace

std::string ArgumentText(const std::string& word) { return word; }

bool OpenClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower ones are open by now, so the lowest free number is fd.
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != fd) return false;
    }
    return true;
}

void StartConsole(Console& console) {
    // A closed pipe fails the write instead, and the run says why.
    std::signal(SIGPIPE, SIG_IGN);
    // A write past the file size limit (ulimit -f) must fail as an error, so
    // that the rename can put the old bytes back and say so.
    std::signal(SIGXFSZ, SIG_IGN);
    console.outputFd = STDOUT_FILENO;
    console.inputFd = STDIN_FILENO;
    const bool outputIsTerminal = isatty(STDOUT_FILENO) == 1;
    const bool inputIsTerminal = isatty(STDIN_FILENO) == 1;
    if (inputIsTerminal) console.keyMode = KeyMode::Terminal;
    if (!outputIsTerminal && !inputIsTerminal) return;

    const int keyFd = OpenKeyTerminal(inputIsTerminal);
    const HeldStops held;
    CatchEndingSignals();
    console.keyFd = keyFd;
    // In the background the terminal belongs to another job: nothing of it
    // is taken, and the keys only when a question asks for one.
    if (!InForeground(keyFd >= 0 ? keyFd : console.outputFd)) {
        if (inputIsTerminal) console.keyMode = KeyMode::Deferred;
        if (outputIsTerminal) UseGlyphLines(console, LocaleIsUtf8());
        return;
    }
    if (keyFd >= 0) TakeKeyboard(keyFd);
    if (outputIsTerminal) TakeScreen(console, keyFd);
}

void StartPlainOutput(Console& console) {
    std::signal(SIGPIPE, SIG_IGN);
    console.outputFd = STDOUT_FILENO;
    console.outputMode = OutputMode::Bytes;
}

void FinishConsole(Console& console) {
    FlushOutput(console);
    const HeldStops held;
    if (savedTerminal.modesChanged) {
        TakeLateCursorReply(console);
        HandBackKeys(console);
    }
    GiveTerminalBack();
}

SystemError WriteConsoleOutput(const Console& console) {
    const HeldStops held;
    const SystemError error = WriteAll(console.outputFd, console.output);
    savedTerminal.cursorRow = console.terminal.row;
    savedTerminal.cursorColumn = console.terminal.column;
    return error;
}

SystemError WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = RetryInterrupted([&] { return write(fd, bytes.data(), bytes.size()); });
        if (n < 0) return static_cast<SystemError>(errno);
        if (n == 0) return ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

SystemError ShowOnKeyTerminal(const Console& console, const NamingLine& line) {
    const char* name = console.keyFd >= 0 ? ttyname(console.keyFd) : nullptr;
    const int fd = open(name != nullptr ? name : "/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return static_cast<SystemError>(errno);
    const SystemError error = WriteAll(fd, GlyphLine(line, LocaleIsUtf8()));
    close(fd);
    return error;
}

int LetterCells(char32_t point) { return wcwidth(static_cast<wchar_t>(point)); }

// Standard error refused: nothing is left to tell it on.
void WriteErrorLine(std::string_view line) { static_cast<void>(WriteAll(STDERR_FILENO, std::string(line) + "\n")); }

int ReadOneByte(int fd) {
    unsigned char byte = 0;
    for (;;) {
        const ssize_t n = RetryInterrupted([&] { return read(fd, &byte, 1); });
        if (n == 1) return byte;
        // Input handed over without blocking: no byte yet is not the end.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitUntilReadable(fd)) continue;
        return -1;
    }
}

// A cursor reply that comes while keys are read is cut out of them.
bool ReadWaitingKeys(Console& console) {
    if (console.keyFd < 0) return false;
    bool any = false;
    char bytes[256];
    for (;;) {
        const ssize_t n = RetryInterrupted([&] { return read(console.keyFd, bytes, sizeof bytes); });
        // No byte waiting reads as 0 (the modes ask for no wait) or EAGAIN;
        // EIO and the like mean the terminal is gone.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) console.keyMode = KeyMode::Ended;
        if (n <= 0) break;
        console.typedAhead.append(bytes, static_cast<std::size_t>(n));
        any = true;
    }
    int row = 0;
    int column = 0;
    if (savedTerminal.replyPending && TakeCursorReply(console.typedAhead, row, column)) savedTerminal.replyPending = false;
    return any;
}

void ShowScreenChanges(Console& console) { RenderChanges(console); }

DecodedKey DecodeTypedKey(std::string_view pending, bool moreMayCome) {
    return DecodeTerminalKey(pending, moreMayCome);
}

// A hang-up is the end of the keys even while poll also reports input: a
// hung-up terminal reads as nothing, again and again.
TerminalWait WaitForTerminalInput(const Console& console, int milliseconds) {
    if (console.keyFd < 0 || console.keyMode == KeyMode::Ended) return TerminalWait::Gone;
    const long long deadlineMs = milliseconds < 0 ? NoDeadline : MonotonicMs() + milliseconds;
    const int events = AwaitInput(console.keyFd, deadlineMs);
    if (events == 0) return TerminalWait::TimedOut;
    if (events > 0 && (events & (POLLHUP | POLLERR | POLLNVAL)) == 0 && (events & POLLIN) != 0) {
        return TerminalWait::KeyWaiting;
    }
    return TerminalWait::Gone;
}

// A signal that is caught (SIGCONT, say) cuts the sleep short: it goes on
// to the end.
void Pause(int milliseconds) { AwaitInput(NoDescriptor, MonotonicMs() + milliseconds); }

// A read of no bytes from the background stops the process group with
// SIGTTIN, as any read would, and returns once it is in the foreground; it
// fails where the system cannot stop it (no shell left to continue it, or
// SIGTTIN ignored).
bool TakeKeysInForeground(Console& console) {
    if (console.keyMode != KeyMode::Deferred) return true;
    while (!InForeground(console.keyFd)) {
        char none = 0;
        const ssize_t n = RetryInterrupted([&] { return read(console.keyFd, &none, 0); });
        if (n < 0 || !InForeground(console.keyFd)) return false;
    }
    {
        const HeldStops held;
        TakeKeyboard(console.keyFd);
    }
    console.keyMode = KeyMode::Terminal;
    return true;
}

}  // namespace orvant
