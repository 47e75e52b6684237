// The scan's filter for any processor, a machine word at a time.
#include <cstring>

#include "pwad/scan_filters.h"

namespace orvant {
namespace {

// Word-at-a-time: the high bit of each byte of the result is set for every
// zero byte of x (and perhaps for some bytes above one; the pair test may
// let more through, never fewer).
constexpr std::uint64_t EveryByte(std::uint8_t value) { return 0x0101010101010101u * value; }

constexpr std::uint64_t ZeroBytes(std::uint64_t x) { return (x - EveryByte(0x01)) & ~x & EveryByte(0x80); }

std::uint64_t LoadWord(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Whether any of the 8 windows from bytes[0] passes the pair test.
bool AnyPairCandidate(const char* bytes) {
    const std::uint64_t first = LoadWord(bytes);
    const std::uint64_t second = LoadWord(bytes + 1);
    const std::uint64_t startsOne = ZeroBytes(first) | ZeroBytes(~first);
    const std::uint64_t followsOne =
        ZeroBytes((second | EveryByte(0x08)) ^ EveryByte('M')) | ZeroBytes(second ^ EveryByte(0x0C));
    return (startsOne & followsOne) != 0;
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
        if (!(AnyPairCandidate(at) || AnyPairCandidate(at + 8) || AnyPairCandidate(at + 16) ||
              AnyPairCandidate(at + 24))) {
            continue;
        }
        std::uint64_t mask = 0;
        for (std::size_t i = 0; i < PortableWidth; ++i) {
            if (PassesTripleTest(at + i)) mask |= std::uint64_t{1} << i;
        }
        if (mask != 0) return {chunk, mask, 0};
    }
    return {0, 0, 0};
}

}  // namespace orvant
