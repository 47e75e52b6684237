// The few raw descriptor operations the console needs, kept apart so that a
// console for another system only has to replace this file.
#pragma once

#include <string_view>

namespace orvant {

bool IsTerminal(int fd);

// Writes every byte, retrying short writes; a refused write is dropped, since
// output to a closed pipe or a full disk must not stop the run.
void WriteAll(int fd, std::string_view bytes);

// The next byte of fd, or -1 at the end of the input or on an error. Reads
// exactly one byte, so nothing meant for a later reader is swallowed.
int ReadOneByte(int fd);

// Output to a closed pipe must fail quietly instead of killing the process.
void IgnoreBrokenPipe();

}  // namespace orvant
