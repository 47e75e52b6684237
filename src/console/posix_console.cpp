// The console on a POSIX terminal. Besides the sequences the renderer lists,
// this file sends ESC [ 6 n once at start to learn where the cursor stands;
// after a stop it sends the renderer's start sequence and ESC [ row ; col H
// again.
#include "console/system_console.h"

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "console/screen_model.h"
#include "console/terminal_render.h"
#include "console/text_console.h"

namespace orvant {
namespace {

constexpr int DefaultWidth = 80;
constexpr int DefaultHeight = 25;
constexpr auto CursorReplyWait = std::chrono::milliseconds(250);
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
};

SavedTerminal saved;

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

void CatchEndingSignals() {
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    AddStopAndContinue(action.sa_mask);  // the terminal is given back for good
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) {
        sigaction(signalNumber, &action, nullptr);
    }
    const struct sigaction stop = StopAndContinueAction(OnStopSignal);
    for (const int signalNumber : {SIGTSTP, SIGTTIN, SIGTTOU}) sigaction(signalNumber, &stop, nullptr);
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

// Asks the terminal where its cursor is. Whatever else arrives meanwhile was
// typed ahead and is kept, in order, for the keys. Without a reply in time,
// the cursor is taken to be on the bottom row.
void AskCursorPlace(Console& console, int fd, int height, int& row, int& column) {
    row = height;
    column = 1;
    WriteAll(fd, CursorQuery);
    std::string arrived;
    const auto deadline = std::chrono::steady_clock::now() + CursorReplyWait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
        char bytes[256];
        const ssize_t n = read(fd, bytes, sizeof bytes);
        if (n <= 0) break;
        arrived.append(bytes, static_cast<std::size_t>(n));
        if (TakeCursorReply(arrived, row, column)) break;
    }
    console.typedAhead += arrived;
}

void TakeScreen(Console& console, int keyFd) {
    int width = 0;
    int height = 0;
    ScreenSize(console.outputFd, width, height);
    int row = height;
    int column = 1;
    if (ScreenHoldsWindow(width, height) && keyFd >= 0) AskCursorPlace(console, keyFd, height, row, column);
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
    std::signal(SIGPIPE, SIG_IGN);  // a closed pipe must not end the run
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
    if (keyFd >= 0) TakeKeyboard(keyFd);
    console.keyFd = keyFd;
    if (console.outputIsTerminal) TakeScreen(console, keyFd);
    LetStopsIn(before);
}

void FinishConsole(Console& console) {
    FlushOutput(console);
    const sigset_t before = HoldBackStops();
    GiveTerminalBack();
    LetStopsIn(before);
}

void WriteConsoleOutput(const Console& console) {
    const sigset_t before = HoldBackStops();
    WriteAll(console.outputFd, console.output);
    saved.cursorRow = console.terminal.row;
    saved.cursorColumn = console.terminal.column;
    LetStopsIn(before);
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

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

bool ReadWaitingKeys(Console& console) {
    if (console.keyFd < 0) return false;
    bool any = false;
    char bytes[256];
    for (;;) {
        const ssize_t n = read(console.keyFd, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return any;
        console.typedAhead.append(bytes, static_cast<std::size_t>(n));
        any = true;
    }
}

TerminalWait WaitForTerminalInput(const Console& console, int milliseconds) {
    if (console.keyFd < 0) return TerminalWait::Gone;
    pollfd ready{console.keyFd, POLLIN, 0};
    for (;;) {
        const int n = poll(&ready, 1, milliseconds);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) return TerminalWait::TimedOut;
        if (n > 0 && (ready.revents & POLLIN) != 0) return TerminalWait::KeyWaiting;
        return TerminalWait::Gone;
    }
}

}  // namespace orvant
