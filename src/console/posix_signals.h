// The POSIX console's signal side (posix_signals.cpp): the terminal's state
// that the signal handlers reach, the handlers' policy, and the waits that
// may run inside a handler. Only posix_console.cpp includes it.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <termios.h>

namespace orvant {

// What has to be given back, and taken again after a stop, kept where a
// signal handler can reach it: plain values and fixed sequences. The console
// changes it only with the stops held back (HoldBackStops).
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

extern SavedTerminal savedTerminal;

// Milliseconds of the monotonic clock.
long long MonotonicMs();

inline constexpr long long NoDeadline = -1;
inline constexpr int NoDescriptor = -1;

// Waits, across interruptions, until poll tells something of fd's input or
// the deadline (MonotonicMs; NoDeadline: none) passes: poll's revents; 0 at
// the deadline; -1 when poll fails. With NoDescriptor, poll watches nothing,
// and this sleeps until the deadline.
int AwaitInput(int fd, long long deadlineMs);

// Sleeps until fd has a byte or the deadline passes; false at the deadline,
// and on a hang-up that leaves nothing to read.
bool AwaitByte(int fd, long long deadlineMs);

// The one retry of a call that a signal interrupted (EINTR): calls again
// until it returns anything but -1 with errno EINTR.
template <class Call>
auto RetryInterrupted(Call call) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

// The terminal's screen and modes back as found: on the way out, and from
// the handlers.
void GiveTerminalBack();

// Every signal that would end the process gives the terminal back first,
// then ends it as that signal does; a stop gives it back before the process
// stops, and SIGCONT takes it again.
void CatchEndingSignals();

// Holds the stop and continue signals back while the console changes the
// terminal or the saved state, so that none of their handlers writes inside a
// sequence or sees that state half changed. Returns the mask to go back to.
sigset_t HoldBackStops();
void LetStopsIn(const sigset_t& before);

// The stops held back from its making to its end, however that scope is
// left: the one way the console holds them.
struct HeldStops {
    HeldStops() : before(HoldBackStops()) {}
    ~HeldStops() { LetStopsIn(before); }
    HeldStops(const HeldStops&) = delete;
    HeldStops& operator=(const HeldStops&) = delete;
    const sigset_t before;
};

}  // namespace orvant
