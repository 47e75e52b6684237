// The console on a POSIX terminal. Besides the sequences the renderer lists,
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
#include <ctime>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <wchar.h>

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

// What has to be given back, and taken again after a stop, kept where a
// signal handler can reach it: plain values and fixed sequences, written
// with async-signal-safe calls only.
struct SavedTerminal {
    int keyFd = -1;           // the terminal whose modes were changed
    bool modesChanged = false;
    termios modes{};          // as found
    termios runModes{};       // as the program runs
    int screenFd = -1;        // the terminal whose screen was taken; -1 when none
    char startSequence[32]{}; // TerminalStartSequence for the screen's height
    std::size_t startSize = 0;
    int cursorRow = 0;        // where the terminal's cursor stands after the
    int cursorColumn = 0;     // last output; 0 when not yet known
    bool replyPending = false;     // the cursor query is not answered yet
    long long replyDeadlineMs = 0; // MonotonicMs until which its reply is awaited
};

SavedTerminal saved;

// Milliseconds of the monotonic clock; safe in a signal handler.
long long MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Sleeps until fd has a byte or the deadline passes; false at the deadline,
// and on a hang-up that leaves nothing to read.
bool AwaitByte(int fd, long long deadlineMs) {
    for (;;) {
        const long long left = deadlineMs - MonotonicMs();
        if (left <= 0) return false;
        pollfd ready{fd, POLLIN, 0};
        const int n = poll(&ready, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        return n > 0 && (ready.revents & POLLIN) != 0;
    }
}

// On the way out by a signal: the late cursor reply read and dropped (with
// any keys around it), so that the shell does not read it.
void DropLateCursorReply() {
    if (!saved.replyPending || !saved.modesChanged) return;
    saved.replyPending = false;
    while (AwaitByte(saved.keyFd, saved.replyDeadlineMs)) {
        char bytes[64];
        const ssize_t n = read(saved.keyFd, bytes, sizeof bytes);
        if (n <= 0 || std::memchr(bytes, 'R', static_cast<std::size_t>(n)) != nullptr) return;
    }
}

void GiveTerminalBack() {
    if (saved.screenFd >= 0) {
        const std::string_view restore = TerminalRestoreSequence();
        [[maybe_unused]] const ssize_t n = write(saved.screenFd, restore.data(), restore.size());
        saved.screenFd = -1;
    }
    if (saved.modesChanged) {
        tcsetattr(saved.keyFd, TCSANOW, &saved.modes);
        saved.modesChanged = false;
    }
}

void AppendNumber(char* out, std::size_t& size, int value) {
    char digits[12];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && count < sizeof digits);
    while (count > 0) out[size++] = digits[--count];
}

// ESC [ row ; column H, formatted without the library; out holds 32 bytes.
std::size_t CursorMoveSequence(char* out, int row, int column) {
    std::size_t size = 0;
    out[size++] = '\x1b';
    out[size++] = '[';
    AppendNumber(out, size, row);
    out[size++] = ';';
    AppendNumber(out, size, column);
    out[size++] = 'H';
    return size;
}

// After a stop: the modes, the hidden cursor and the window again, and the
// cursor back where the output left it.
void TakeTerminalAgain() {
    if (saved.modesChanged) tcsetattr(saved.keyFd, TCSANOW, &saved.runModes);
    if (saved.screenFd < 0) return;
    [[maybe_unused]] ssize_t n = write(saved.screenFd, saved.startSequence, saved.startSize);
    if (saved.cursorRow < 1 || saved.cursorColumn < 1) return;
    char move[32];
    n = write(saved.screenFd, move, CursorMoveSequence(move, saved.cursorRow, saved.cursorColumn));
}

void OnEndingSignal(int signalNumber) {
    DropLateCursorReply();
    GiveTerminalBack();
    std::signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

// The signals that stop the process from outside (Ctrl+Z is a key, ISIG
// being off) and the one that continues it; each of their handlers runs with
// all four held back, as does every write of the console's output.
void AddStopAndContinue(sigset_t& set) {
    for (const int signalNumber : {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT}) sigaddset(&set, signalNumber);
}

struct sigaction StopAndContinueAction(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    AddStopAndContinue(action.sa_mask);
    return action;
}

void OnStopSignal(int signalNumber);

// Stops as the signal's default action does; returns once continued (at
// once where no shell is there to continue it, the process group orphaned).
void StopAsByDefault(int signalNumber) {
    signal(signalNumber, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    raise(signalNumber);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);  // the stop falls here
    sigprocmask(SIG_BLOCK, &only, nullptr);
    const struct sigaction again = StopAndContinueAction(OnStopSignal);
    sigaction(signalNumber, &again, nullptr);
}

// The terminal goes back as on exit, then the process stops. The SIGCONT that
// continues it is held back until this returns, and its handler takes the
// terminal again; without one, this does.
void OnStopSignal(int signalNumber) {
    const int savedErrno = errno;
    const int screenFd = saved.screenFd;
    const bool modesChanged = saved.modesChanged;
    GiveTerminalBack();
    StopAsByDefault(signalNumber);
    saved.screenFd = screenFd;
    saved.modesChanged = modesChanged;
    sigset_t pending;
    if (sigpending(&pending) != 0 || sigismember(&pending, SIGCONT) != 1) TakeTerminalAgain();
    errno = savedErrno;
}

// Also after SIGSTOP, which cannot be caught: the shell may have set its own
// modes meanwhile.
void OnContinue(int) {
    const int savedErrno = errno;
    TakeTerminalAgain();
    errno = savedErrno;
}

// The signals whose default action does not end the process: stops and
// continuing (handled apart), those ignored by default, the two that cannot
// be caught, and the two ignored so that the failing write is reported
// instead (a closed pipe, a file over its size limit).
bool EndsTheProcess(int signalNumber) {
    for (const int other : {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGSTOP, SIGKILL, SIGCHLD, SIGURG, SIGWINCH,
                            SIGPIPE, SIGXFSZ}) {
        if (signalNumber == other) return false;
    }
    return true;
}

// Installs action unless the signal was ignored when the run started
// (nohup, trap '' HUP): that one stays ignored.
void CatchUnlessIgnored(int signalNumber, const struct sigaction& action) {
    struct sigaction found {};
    if (sigaction(signalNumber, nullptr, &found) != 0 || found.sa_handler == SIG_IGN) return;
    sigaction(signalNumber, &action, nullptr);
}

// Every signal that would end the process gives the terminal back first,
// then ends it as that signal does; numbers the system does not have, or
// keeps for itself, are refused by sigaction and left alone.
void CatchEndingSignals() {
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    AddStopAndContinue(action.sa_mask);  // the terminal is given back for good
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        if (EndsTheProcess(signalNumber)) CatchUnlessIgnored(signalNumber, action);
    }
    const struct sigaction stop = StopAndContinueAction(OnStopSignal);
    for (const int signalNumber : {SIGTSTP, SIGTTIN, SIGTTOU}) CatchUnlessIgnored(signalNumber, stop);
    const struct sigaction resume = StopAndContinueAction(OnContinue);
    sigaction(SIGCONT, &resume, nullptr);
}

// Holds the stop and continue signals back while the console changes the
// terminal or the saved state, so that none of their handlers writes inside a
// sequence or sees that state half changed. Returns the mask to go back to.
sigset_t HoldBackStops() {
    sigset_t set;
    sigemptyset(&set);
    AddStopAndContinue(set);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &set, &before);
    return before;
}

void LetStopsIn(const sigset_t& before) { sigprocmask(SIG_SETMASK, &before, nullptr); }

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
    saved.keyFd = fd;
    saved.modes = raw;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    saved.runModes = raw;
    saved.modesChanged = tcsetattr(fd, TCSANOW, &raw) == 0;
}

bool LocaleIsUtf8() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
}

void ScreenSize(int fd, int& width, int& height) {
    winsize size{};
    const bool known = ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
    width = known ? size.ws_col : DefaultWidth;
    height = known ? size.ws_row : DefaultHeight;
}

// Finds ESC [ row ; column R in bytes; on success cuts it out of bytes.
bool TakeCursorReply(std::string& bytes, int& row, int& column) {
    for (std::size_t start = bytes.find("\x1b["); start != std::string::npos;
         start = bytes.find("\x1b[", start + 1)) {
        std::size_t at = start + 2;
        int numbers[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            const std::size_t first = at;
            while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && at - first < 5) {
                numbers[i] = numbers[i] * 10 + (bytes[at++] - '0');
            }
            const char expected = i == 0 ? ';' : 'R';
            if (at == first || at >= bytes.size() || bytes[at] != expected) break;
            if (i == 1) {
                row = numbers[0];
                column = numbers[1];
                bytes.erase(start, at + 1 - start);
                return true;
            }
            ++at;
        }
    }
    return false;
}

// Reads what fd sends to the end of arrived until a cursor reply is among it
// (cut out, its place in row and column) or the deadline passes.
bool AwaitCursorReply(int fd, std::string& arrived, long long deadlineMs, int& row, int& column) {
    for (;;) {
        if (TakeCursorReply(arrived, row, column)) return true;
        if (!AwaitByte(fd, deadlineMs)) return false;
        char bytes[256];
        const ssize_t n = read(fd, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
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
    WriteAll(fd, CursorQuery);
    const long long asked = MonotonicMs();
    saved.replyDeadlineMs = asked + LateReplyWaitMs;
    saved.replyPending = !AwaitCursorReply(fd, console.typedAhead, asked + CursorReplyWaitMs, row, column);
    if (saved.replyPending) {
        row = height;
        column = 1;
    }
}

// Before the terminal is given back: the late cursor reply, if one is still
// awaited, taken out of the terminal's input.
void TakeLateCursorReply(Console& console) {
    if (!saved.replyPending) return;
    saved.replyPending = false;
    int row = 0;
    int column = 0;
    AwaitCursorReply(console.keyFd, console.typedAhead, saved.replyDeadlineMs, row, column);
}

// Keys read that no question took go back to the terminal's input, where
// the system allows it, for the next program to read as typed. Handed back
// while the modes are still the program's, a Ctrl+C or Ctrl+\ among them
// goes back as a key and signals no one. What is still waiting is read
// first, so that the order stays as typed.
void HandBackKeys(Console& console) {
    if (console.typedAhead.empty() || !saved.modesChanged) return;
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
    if (ScreenHoldsWindow(width, height) && saved.modesChanged) AskCursorPlace(console, keyFd, height, row, column);
    if (!UseTerminal(console, width, height, row, column, LocaleIsUtf8())) return;
    const std::string start = TerminalStartSequence(height);
    saved.startSize = start.copy(saved.startSequence, sizeof saved.startSequence);
    saved.screenFd = console.outputFd;
    FlushOutput(console);
}

// False when fd cannot be waited on; an end of input or a hang-up counts as
// readable, for the read to tell.
bool WaitUntilReadable(int fd) {
    pollfd ready{fd, POLLIN, 0};
    for (;;) {
        const int n = poll(&ready, 1, -1);
        if (n < 0 && errno == EINTR) continue;
        return n > 0 && (ready.revents & POLLNVAL) == 0;
    }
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
    console.outputIsTerminal = isatty(STDOUT_FILENO) == 1;
    console.inputIsTerminal = isatty(STDIN_FILENO) == 1;
    if (!console.outputIsTerminal && !console.inputIsTerminal) return;

    const int keyFd = OpenKeyTerminal(console.inputIsTerminal);
    const sigset_t before = HoldBackStops();
    CatchEndingSignals();
    console.keyFd = keyFd;
    // In the background the terminal belongs to another job: nothing of it
    // is taken, and the keys only when a question asks for one.
    if (!InForeground(keyFd >= 0 ? keyFd : console.outputFd)) {
        console.keysDeferred = console.inputIsTerminal;
        if (console.outputIsTerminal) UseGlyphLines(console, LocaleIsUtf8());
        LetStopsIn(before);
        return;
    }
    if (keyFd >= 0) TakeKeyboard(keyFd);
    if (console.outputIsTerminal) TakeScreen(console, keyFd);
    LetStopsIn(before);
}

void StartPlainOutput(Console& console) {
    std::signal(SIGPIPE, SIG_IGN);
    console.outputFd = STDOUT_FILENO;
    console.plainOutput = true;
}

void FinishConsole(Console& console) {
    FlushOutput(console);
    const sigset_t before = HoldBackStops();
    if (saved.modesChanged) {
        TakeLateCursorReply(console);
        HandBackKeys(console);
    }
    GiveTerminalBack();
    LetStopsIn(before);
}

SystemError WriteConsoleOutput(const Console& console) {
    const sigset_t before = HoldBackStops();
    const SystemError error = WriteAll(console.outputFd, console.output);
    saved.cursorRow = console.terminal.row;
    saved.cursorColumn = console.terminal.column;
    LetStopsIn(before);
    return error;
}

SystemError WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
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

void WriteErrorLine(std::string_view line) { WriteAll(STDERR_FILENO, std::string(line) + "\n"); }

int ReadOneByte(int fd) {
    unsigned char byte = 0;
    for (;;) {
        const ssize_t n = read(fd, &byte, 1);
        if (n == 1) return byte;
        if (n < 0 && errno == EINTR) continue;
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
        const ssize_t n = read(console.keyFd, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        // No byte waiting reads as 0 (the modes ask for no wait) or EAGAIN;
        // EIO and the like mean the terminal is gone.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) console.keysEnded = true;
        if (n <= 0) break;
        console.typedAhead.append(bytes, static_cast<std::size_t>(n));
        any = true;
    }
    int row = 0;
    int column = 0;
    if (saved.replyPending && TakeCursorReply(console.typedAhead, row, column)) saved.replyPending = false;
    return any;
}

void ShowScreenChanges(Console& console) { RenderChanges(console); }

DecodedKey DecodeTypedKey(std::string_view pending, bool moreMayCome) {
    return DecodeTerminalKey(pending, moreMayCome);
}

// A hang-up is the end of the keys even while poll also reports input: a
// hung-up terminal reads as nothing, again and again.
TerminalWait WaitForTerminalInput(const Console& console, int milliseconds) {
    if (console.keyFd < 0 || console.keysEnded) return TerminalWait::Gone;
    pollfd ready{console.keyFd, POLLIN, 0};
    for (;;) {
        const int n = poll(&ready, 1, milliseconds);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) return TerminalWait::TimedOut;
        if (n > 0 && (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0 && (ready.revents & POLLIN) != 0) {
            return TerminalWait::KeyWaiting;
        }
        return TerminalWait::Gone;
    }
}

// A signal that is caught (SIGCONT, say) cuts the sleep short: it goes on
// to the end.
void Pause(int milliseconds) {
    const long long end = MonotonicMs() + milliseconds;
    for (long long left = milliseconds; left > 0; left = end - MonotonicMs()) poll(nullptr, 0, static_cast<int>(left));
}

// A read of no bytes from the background stops the process group with
// SIGTTIN, as any read would, and returns once it is in the foreground; it
// fails where the system cannot stop it (no shell left to continue it, or
// SIGTTIN ignored).
bool TakeKeysInForeground(Console& console) {
    if (!console.keysDeferred) return true;
    while (!InForeground(console.keyFd)) {
        char none = 0;
        const ssize_t n = read(console.keyFd, &none, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || !InForeground(console.keyFd)) return false;
    }
    const sigset_t before = HoldBackStops();
    TakeKeyboard(console.keyFd);
    LetStopsIn(before);
    console.keysDeferred = false;
    return true;
}

}  // namespace orvant
