// The console on a POSIX terminal. Besides the sequences the renderer lists,
// this file sends ESC [ 6 n once at start to learn where the cursor stands.
#include "console/posix_console.h"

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

// What has to be given back, kept where a signal handler can reach it: plain
// values and a constant sequence, written with async-signal-safe calls only.
struct SavedTerminal {
    int keyFd = -1;           // the terminal whose modes were changed
    bool modesChanged = false;
    termios modes{};
    int screenFd = -1;        // the terminal whose screen was taken; -1 when none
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

void OnEndingSignal(int signalNumber) {
    GiveTerminalBack();
    std::signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void CatchEndingSignals() {
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) {
        sigaction(signalNumber, &action, nullptr);
    }
}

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
    console.outputFd = STDOUT_FILENO;
    console.inputFd = STDIN_FILENO;
    console.outputIsTerminal = isatty(STDOUT_FILENO) == 1;
    console.inputIsTerminal = isatty(STDIN_FILENO) == 1;
    if (!console.outputIsTerminal && !console.inputIsTerminal) return;

    const int keyFd = OpenKeyTerminal(console.inputIsTerminal);
    CatchEndingSignals();
    if (keyFd >= 0) TakeKeyboard(keyFd);
    console.keyFd = keyFd;
    if (console.outputIsTerminal) TakeScreen(console, keyFd);
}

void FinishConsole(Console& console) {
    FlushOutput(console);
    GiveTerminalBack();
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
