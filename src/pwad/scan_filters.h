// The scan's vector filters, one file per instruction set: each finds, from
// the top down, the next chunk of windows where a marker or the stop pattern
// may start, and leaves the windows themselves to the scan's window visit.
// Each runs two tests on a chunk: the pair test, which most chunks fail and
// which lets a few other windows through; then, on a chunk that passes it,
// the triple test, on the first, second and fourth bytes (00, 'E' or 'M',
// then 'M' or 'P'; or FF, 0C, then 00). The window visit checks the rest.
// Where a byte shuffle looks bytes up in a table in one operation (AVX2,
// NEON), the pair test takes the second byte ('E', 'M' or 0C) and the first
// XOR the fourth, which must be what a marker or the stop pattern makes of
// them after that second byte; it lets about one chunk of 128 windows in 80
// of Freedoom's lump data through. Elsewhere (SSE2, the portable filter) it
// takes the first two bytes (00 or FF, then 'E', 'M' or 0C): cheaper to
// compare where bytes cannot be looked up, it lets about one chunk in
// twelve through.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvant {

// The filters this build has. SSE2 is part of x86-64; AVX2 is built there
// and chosen when the processor has it; NEON is always there on 64-bit ARM.
#if defined(__SSE2__)
inline constexpr bool Sse2FilterBuilt = true;
#else
inline constexpr bool Sse2FilterBuilt = false;
#endif
#if defined(__x86_64__) && defined(__GNUC__)
inline constexpr bool Avx2FilterBuilt = true;
#else
inline constexpr bool Avx2FilterBuilt = false;
#endif
#if defined(__aarch64__)
inline constexpr bool NeonFilterBuilt = true;
#else
inline constexpr bool NeonFilterBuilt = false;
#endif

// The windows in a chunk of each filter. Each divides the widest, so that the
// windows above the last whole chunk of the widest are above every filter's.
inline constexpr std::size_t PortableWidth = 32;
inline constexpr std::size_t Sse2Width = 64;
inline constexpr std::size_t Avx2Width = 128;
inline constexpr std::size_t NeonWidth = 64;
inline constexpr std::size_t WidestChunk = 128;

// Every filter reads this many bytes past the first byte of its chunk's last
// window: the triple test's fourth byte.
inline constexpr std::size_t FilterOverRead = 3;

struct CandidateChunk {
    std::size_t chunk;  // 1-based; 0 when there is none
    std::uint64_t low;  // bit i: window i of the chunk passed the triple test
    std::uint64_t high; // bit i: window 64 + i did (chunks of 128 windows only)
};

// The highest chunk of windows from bytes[0], counting down from `chunk`
// (1-based), with a window that passes the triple test. Each is defined only
// where its filter is built.
CandidateChunk NextPortableCandidateChunk(const char* bytes, std::size_t chunk);
CandidateChunk NextSse2CandidateChunk(const char* bytes, std::size_t chunk);
CandidateChunk NextAvx2CandidateChunk(const char* bytes, std::size_t chunk);
CandidateChunk NextNeonCandidateChunk(const char* bytes, std::size_t chunk);

// Whether this processor runs AVX2; defined where that filter is built.
bool ProcessorHasAvx2();

}  // namespace orvant
