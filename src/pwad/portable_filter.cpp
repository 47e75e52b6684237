// The scan's filter for any processor, a machine word at a time: the
// processor's own word, the size of a pointer (64 bits on x86-64 and 64-bit
// ARM, 32 on DOS's 386, where a 64-bit word costs two operations each).
#include <cstring>

#include "pwad/scan_filters.h"

namespace orvant {
namespace {

using Word = std::uintptr_t;
constexpr std::size_t WordBytes = sizeof(Word);
static_assert(PortableWidth % WordBytes == 0, "a chunk is whole words");

// Word-at-a-time: the high bit of each byte of the result is set for every
// zero byte of x (and perhaps for some bytes above one; the pair test may
// let more through, never fewer).
constexpr Word EveryByte(std::uint8_t value) { return static_cast<Word>(0x0101010101010101u) * value; }

constexpr Word ZeroBytes(Word x) { return (x - EveryByte(0x01)) & ~x & EveryByte(0x80); }

Word LoadWord(const char* bytes) {
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Whether any of the WordBytes windows from bytes[0] passes the pair test.
bool AnyPairCandidate(const char* bytes) {
    const Word first = LoadWord(bytes);
    const Word second = LoadWord(bytes + 1);
    const Word startsOne = ZeroBytes(first) | ZeroBytes(~first);
    const Word followsOne =
        ZeroBytes((second | EveryByte(0x08)) ^ EveryByte('M')) | ZeroBytes(second ^ EveryByte(0x0C));
    return (startsOne & followsOne) != 0;
}

bool AnyPairCandidateInChunk(const char* chunk) {
    for (std::size_t at = 0; at < PortableWidth; at += WordBytes) {
        if (AnyPairCandidate(chunk + at)) return true;
    }
    return false;
}

// The triple test of one window. 'E' (0x45) and 'M' (0x4D) differ only in
// bit 3, so one compare after an OR finds both.
bool PassesTripleTest(const char* window) {
    const auto first = static_cast<unsigned char>(window[0]);
    const auto second = static_cast<unsigned char>(window[1]);
    const auto fourth = static_cast<unsigned char>(window[3]);
    return (first == 0x00 && (second | 0x08) == 'M' && (fourth == 'M' || fourth == 'P')) ||
           (first == 0xFF && second == 0x0C && fourth == 0x00);
}

}  // namespace

CandidateChunk NextPortableCandidateChunk(const char* bytes, std::size_t chunk) noexcept {
    for (; chunk > 0; --chunk) {
        const char* at = bytes + (chunk - 1) * PortableWidth;
        if (!AnyPairCandidateInChunk(at)) continue;
        std::uint64_t mask = 0;
        for (std::size_t i = 0; i < PortableWidth; ++i) {
            if (PassesTripleTest(at + i)) mask |= std::uint64_t{1} << i;
        }
        if (mask != 0) return {chunk, mask, 0};
    }
    return {0, 0, 0};
}

}  // namespace orvant
