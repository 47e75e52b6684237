// The scan's filter for any processor, built on std::memchr. Each window
// the scan's visit takes holds a rare byte in a fixed place: a level
// marker's M (E1M's fourth byte, MAP's second; about one byte in 110 of
// Freedoom's lump data) or the stop pattern's 0C (its second; one in 490).
// The filter asks the system's library for each of the two over a stretch
// of chunks: its byte search is the fastest code the library has, in
// vectors on the hosted systems, and on DOS one REPNE SCASB, which DOSBox
// runs at a fraction of a loop's cost. Only a window whose bytes around
// the one found are a marker's or the stop pattern's meets the triple test,
// so the filter passes over a chunk whose only windows that pass it are
// none that a visit takes (an E window whose fourth byte is P, say); the
// chunk it finds gets its mask from the triple test, as with every filter.
#include <cstring>

#include "pwad/scan_filters.h"

namespace orvant {
namespace {

// The windows searched at a time: the highest candidate is only known once
// the whole stretch has been searched, and the stretch is searched again
// below each chunk that holds one, which few do.
constexpr std::size_t StretchChunks = 32;

// The triple test of one window. 'E' (0x45) and 'M' (0x4D) differ only in
// bit 3, so one compare after an OR finds both.
bool PassesTripleTest(const char* window) {
    const auto first = static_cast<unsigned char>(window[0]);
    const auto second = static_cast<unsigned char>(window[1]);
    const auto fourth = static_cast<unsigned char>(window[3]);
    return (first == 0x00 && (second | 0x08) == 'M' && (fourth == 'M' || fourth == 'P')) ||
           (first == 0xFF && second == 0x0C && fourth == 0x00);
}

// The first byte from `at` below `end` that is `byte`; null when none is.
const char* Find(const char* at, const char* end, char byte) {
    if (at >= end) return nullptr;
    return static_cast<const char*>(std::memchr(at, byte, static_cast<std::size_t>(end - at)));
}

// The highest window from `from` below `to` that holds a marker's M or
// the stop pattern's 0C where they stand and passes the triple test; `to`
// when none does. The bytes around a byte found are looked at first, the
// rarest first, so that most finds cost a compare or two.
std::size_t HighestCandidate(const char* bytes, std::size_t from, std::size_t to) {
    std::size_t highest = to;
    const auto take = [&](std::size_t window) {
        if (PassesTripleTest(bytes + window) && (highest == to || window > highest)) highest = window;
    };
    const char* const end = bytes + to + FilterOverRead;
    for (const char* at = bytes + from + 1; (at = Find(at, end, 'M')) != nullptr; ++at) {
        const auto offset = static_cast<std::size_t>(at - bytes);
        // MAP: the M is the window's second byte, after its zero byte.
        if (offset - 1 < to && at[1] == 'A' && at[-1] == '\0') take(offset - 1);
        // E1M to E4M: the M is its fourth.
        if (offset >= from + 3 && offset - 3 < to && at[-2] == 'E' && at[-3] == '\0') take(offset - 3);
    }
    // The stop pattern: 0C is its second byte, after FF.
    for (const char* at = bytes + from + 1; (at = Find(at, end, '\x0C')) != nullptr; ++at) {
        const auto offset = static_cast<std::size_t>(at - bytes);
        if (offset - 1 < to && at[-1] == '\xFF') take(offset - 1);
    }
    return highest;
}

}  // namespace

CandidateChunk NextPortableCandidateChunk(const char* bytes, std::size_t chunk) noexcept {
    while (chunk > 0) {
        const std::size_t first = chunk > StretchChunks ? chunk - StretchChunks : 0;
        const std::size_t to = chunk * PortableWidth;
        const std::size_t highest = HighestCandidate(bytes, first * PortableWidth, to);
        if (highest != to) {
            const std::size_t found = highest / PortableWidth;
            const char* at = bytes + found * PortableWidth;
            std::uint64_t mask = 0;
            for (std::size_t i = 0; i < PortableWidth; ++i) {
                if (PassesTripleTest(at + i)) mask |= std::uint64_t{1} << i;
            }
            return {found + 1, mask, 0};
        }
        chunk = first;
    }
    return {0, 0, 0};
}

}  // namespace orvant
