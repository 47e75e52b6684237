// Everything of the POSIX console that runs inside a signal handler, and the
// state it reaches (savedTerminal): giving the terminal back on the way out
// by a signal, stopping and taking it again after a stop, the late cursor
// reply dropped, and the policy that installs those handlers and holds the
// stops back while the console changes that state. It keeps to plain
// values (no allocation, no locks, no exceptions) and calls only the
// async-signal-safe functions listed below, and of the tool's own only
// TerminalRestoreSequence, which hands back a constant. Code that does more
// belongs in posix_console.cpp. tests/signal_calls.sh holds the undefined
// symbols of this file's object to this list:
// calls: write read poll tcsetattr clock_gettime signal raise sigaction
// calls: sigprocmask sigpending sigemptyset sigaddset sigismember memchr
// calls: orvant::TerminalRestoreSequence()
#include "console/posix_signals.h"

#include <cstring>
#include <ctime>
#include <poll.h>
#include <unistd.h>

#include "console/terminal_render.h"

namespace orvant {

SavedTerminal savedTerminal;

long long MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int AwaitInput(int fd, long long deadlineMs) {
    for (;;) {
        const long long left = deadlineMs == NoDeadline ? -1 : deadlineMs - MonotonicMs();
        if (deadlineMs != NoDeadline && left <= 0) return 0;
        pollfd ready{fd, POLLIN, 0};
        const int n = poll(&ready, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        return n > 0 ? ready.revents : n;
    }
}

bool AwaitByte(int fd, long long deadlineMs) {
    const int events = AwaitInput(fd, deadlineMs);
    return events > 0 && (events & POLLIN) != 0;
}

namespace {

// On the way out by a signal: the late cursor reply read and dropped (with
// any keys around it), so that the shell does not read it.
void DropLateCursorReply() {
    if (!savedTerminal.replyPending || !savedTerminal.modesChanged) return;
    savedTerminal.replyPending = false;
    while (AwaitByte(savedTerminal.keyFd, savedTerminal.replyDeadlineMs)) {
        char bytes[64];
        const ssize_t n = read(savedTerminal.keyFd, bytes, sizeof bytes);
        if (n <= 0 || std::memchr(bytes, 'R', static_cast<std::size_t>(n)) != nullptr) return;
    }
}

}  // namespace

void GiveTerminalBack() {
    if (savedTerminal.screenFd >= 0) {
        const std::string_view restore = TerminalRestoreSequence();
        [[maybe_unused]] const ssize_t n = write(savedTerminal.screenFd, restore.data(), restore.size());
        savedTerminal.screenFd = -1;
    }
    if (savedTerminal.modesChanged) {
        tcsetattr(savedTerminal.keyFd, TCSANOW, &savedTerminal.modes);
        savedTerminal.modesChanged = false;
    }
}

namespace {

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
    if (savedTerminal.modesChanged) tcsetattr(savedTerminal.keyFd, TCSANOW, &savedTerminal.runModes);
    if (savedTerminal.screenFd < 0) return;
    [[maybe_unused]] ssize_t n =
        write(savedTerminal.screenFd, savedTerminal.startSequence, savedTerminal.startSize);
    if (savedTerminal.cursorRow < 1 || savedTerminal.cursorColumn < 1) return;
    char move[32];
    const std::size_t size = CursorMoveSequence(move, savedTerminal.cursorRow, savedTerminal.cursorColumn);
    n = write(savedTerminal.screenFd, move, size);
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
    const int screenFd = savedTerminal.screenFd;
    const bool modesChanged = savedTerminal.modesChanged;
    GiveTerminalBack();
    StopAsByDefault(signalNumber);
    savedTerminal.screenFd = screenFd;
    savedTerminal.modesChanged = modesChanged;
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

}  // namespace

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

sigset_t HoldBackStops() {
    sigset_t set;
    sigemptyset(&set);
    AddStopAndContinue(set);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &set, &before);
    return before;
}

void LetStopsIn(const sigset_t& before) { sigprocmask(SIG_SETMASK, &before, nullptr); }

}  // namespace orvant
