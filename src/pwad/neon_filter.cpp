// The NEON filter of the scan, on 64-bit ARM (where NEON is always there).
#include "pwad/scan_filters.h"

#if defined(__aarch64__)
#include <arm_neon.h>

namespace orvant {
namespace {

constexpr std::size_t NeonLane = 16;

uint8x16_t Load(const char* bytes) { return vld1q_u8(reinterpret_cast<const std::uint8_t*>(bytes)); }

// The pair test of 16 windows, on each window's second byte and on its
// first byte XOR its fourth: 'E' with 'M' (a zero and the 'M' of ExMy),
// 'M' with 'P' (a zero and the 'P' of MAP), or 0C with FF (the stop
// pattern's FF and 00). Both tables are looked up by the second byte's low
// four bits; a second byte equals its entry in the first only when it is
// 'E' (45), 'M' (4D) or 0C, every other entry differing from its own index
// in the low four bits.
uint8x16_t PairCandidates(const char* bytes, uint8x16_t secondTable, uint8x16_t xorTable) {
    const uint8x16_t first = Load(bytes);
    const uint8x16_t second = Load(bytes + 1);
    const uint8x16_t fourth = Load(bytes + 3);
    const uint8x16_t index = vandq_u8(second, vdupq_n_u8(0x0F));
    const uint8x16_t secondFits = vceqq_u8(vqtbl1q_u8(secondTable, index), second);
    const uint8x16_t xorFits = vceqq_u8(vqtbl1q_u8(xorTable, index), veorq_u8(first, fourth));
    return vandq_u8(secondFits, xorFits);
}

uint8x16_t SecondByteTable() {
    alignas(16) static constexpr std::uint8_t table[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x45, 0x00, 0x00,
                                                           0x00, 0x00, 0x00, 0x00, 0x0C, 0x4D, 0x00, 0x00};
    return vld1q_u8(table);
}

uint8x16_t XorByteTable() {
    alignas(16) static constexpr std::uint8_t table[16] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x4D, 0x00, 0x00,
                                                           0x00, 0x00, 0x00, 0x00, 0xFF, 0x50, 0x00, 0x00};
    return vld1q_u8(table);
}

// The triple test of 16 windows: a zero, 'E' or 'M', something, then 'M' or
// 'P'; or FF, 0C, something, then 00.
uint8x16_t TripleCandidates(const char* bytes) {
    const uint8x16_t first = Load(bytes);
    const uint8x16_t second = Load(bytes + 1);
    const uint8x16_t fourth = Load(bytes + 3);
    const uint8x16_t marker =
        vandq_u8(vandq_u8(vceqzq_u8(first), vceqq_u8(vorrq_u8(second, vdupq_n_u8(0x08)), vdupq_n_u8('M'))),
                 vorrq_u8(vceqq_u8(fourth, vdupq_n_u8('M')), vceqq_u8(fourth, vdupq_n_u8('P'))));
    const uint8x16_t stop = vandq_u8(vandq_u8(vceqq_u8(first, vdupq_n_u8(0xFF)), vceqq_u8(second, vdupq_n_u8(0x0C))),
                                     vceqzq_u8(fourth));
    return vorrq_u8(marker, stop);
}

// NEON has no byte mask instruction: each lane keeps its bit's weight, and
// three rounds of pairwise adds gather the 64 lanes into one word, window 0
// in bit 0.
std::uint64_t LaneBits(uint8x16_t lanes0, uint8x16_t lanes1, uint8x16_t lanes2, uint8x16_t lanes3) {
    alignas(16) static constexpr std::uint8_t weights[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                             1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t weight = vld1q_u8(weights);
    const uint8x16_t low = vpaddq_u8(vandq_u8(lanes0, weight), vandq_u8(lanes1, weight));
    const uint8x16_t high = vpaddq_u8(vandq_u8(lanes2, weight), vandq_u8(lanes3, weight));
    const uint8x16_t quarters = vpaddq_u8(low, high);
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(quarters, quarters)), 0);
}

}  // namespace

// The triple test runs only on chunks that pass the pair test, inside the
// loop, which keeps its constants in registers.
CandidateChunk NextNeonCandidateChunk(const char* bytes, std::size_t chunk) noexcept {
    const uint8x16_t secondTable = SecondByteTable();
    const uint8x16_t xorTable = XorByteTable();
    for (; chunk > 0; --chunk) {
        const char* start = bytes + (chunk - 1) * NeonWidth;
        const uint8x16_t pairs = vorrq_u8(
            vorrq_u8(PairCandidates(start, secondTable, xorTable),
                     PairCandidates(start + NeonLane, secondTable, xorTable)),
            vorrq_u8(PairCandidates(start + 2 * NeonLane, secondTable, xorTable),
                     PairCandidates(start + 3 * NeonLane, secondTable, xorTable)));
        if (vmaxvq_u32(vreinterpretq_u32_u8(pairs)) == 0) continue;
        const std::uint64_t mask =
            LaneBits(TripleCandidates(start), TripleCandidates(start + NeonLane), TripleCandidates(start + 2 * NeonLane),
                     TripleCandidates(start + 3 * NeonLane));
        if (mask != 0) return {chunk, mask, 0};
    }
    return {0, 0, 0};
}

}  // namespace orvant
#endif
