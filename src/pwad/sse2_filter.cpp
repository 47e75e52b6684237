// The scan's SSE2 filter, on x86-64 (where SSE2 is always there).
#include "pwad/scan_filters.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>

namespace orvant {
namespace {

// Chunks of 64 windows, pair-tested 16 at a time; those that pass get the
// triple test, 16 windows at a time.
constexpr std::size_t Sse2Lane = 16;
// The filter asks for the bytes this far below the chunk it tests (the scan
// runs downwards), as the AVX2 filter does: the processor's own prefetching
// keeps too few of its loads in flight.
constexpr std::uintptr_t Sse2PrefetchBytes = 1536;

// A byte equals its own sign mask only when it is 00 or FF.
inline __m128i PairCandidatesSse2(const char* bytes) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 1));
    const __m128i startsOne = _mm_cmpeq_epi8(first, _mm_cmplt_epi8(first, _mm_setzero_si128()));
    const __m128i followsOne = _mm_or_si128(
        _mm_cmpeq_epi8(_mm_or_si128(second, _mm_set1_epi8(0x08)), _mm_set1_epi8('M')),
        _mm_cmpeq_epi8(second, _mm_set1_epi8(0x0C)));
    return _mm_and_si128(startsOne, followsOne);
}

inline std::uint32_t TripleCandidatesSse2(const char* bytes) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 1));
    const __m128i fourth = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 3));
    const __m128i marker = _mm_and_si128(
        _mm_and_si128(_mm_cmpeq_epi8(first, zero),
                      _mm_cmpeq_epi8(_mm_or_si128(second, _mm_set1_epi8(0x08)), _mm_set1_epi8('M'))),
        _mm_or_si128(_mm_cmpeq_epi8(fourth, _mm_set1_epi8('M')), _mm_cmpeq_epi8(fourth, _mm_set1_epi8('P'))));
    const __m128i stop = _mm_and_si128(
        _mm_and_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8(-1)), _mm_cmpeq_epi8(second, _mm_set1_epi8(0x0C))),
        _mm_cmpeq_epi8(fourth, zero));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(marker, stop)));
}

// The highest chunk, counting down from `chunk` (1-based), that passes the
// pair test; 0 when none does.
std::size_t NextPairChunkSse2(const char* bytes, std::size_t chunk) {
    for (; chunk > 0; --chunk) {
        const char* start = bytes + (chunk - 1) * Sse2Width;
        // Prefetching never faults, wherever it points.
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(start) - Sse2PrefetchBytes),
                     _MM_HINT_T0);
        const __m128i pairs = _mm_or_si128(
            _mm_or_si128(PairCandidatesSse2(start), PairCandidatesSse2(start + Sse2Lane)),
            _mm_or_si128(PairCandidatesSse2(start + 2 * Sse2Lane), PairCandidatesSse2(start + 3 * Sse2Lane)));
        if (_mm_movemask_epi8(pairs) != 0) return chunk;
    }
    return 0;
}

}  // namespace

CandidateChunk NextSse2CandidateChunk(const char* bytes, std::size_t chunk) noexcept {
    for (chunk = NextPairChunkSse2(bytes, chunk); chunk > 0; chunk = NextPairChunkSse2(bytes, chunk - 1)) {
        const char* start = bytes + (chunk - 1) * Sse2Width;
        std::uint64_t mask = 0;
        for (std::size_t lane = 0; lane < Sse2Width / Sse2Lane; ++lane) {
            mask |= std::uint64_t{TripleCandidatesSse2(start + lane * Sse2Lane)} << (lane * Sse2Lane);
        }
        if (mask != 0) return {chunk, mask, 0};
    }
    return {0, 0, 0};
}

}  // namespace orvant
#endif
