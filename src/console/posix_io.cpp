/*
 * Wraps isatty, read, write and signal for the console, with both transfer loops repeating a call
 * that a signal interrupted (EINTR).
 */
#include "console/posix_io.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace orvant {

bool IsTerminal(int fd) { return isatty(fd) == 1; }

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // Zero ends the loop too, since retrying without progress could spin forever.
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
        return -1;
    }
}

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace orvant
