// The scan's AVX2 filter, on x86-64, chosen when the processor has AVX2.
// Its functions carry AVX2 as their target, so that the rest of the tool is
// built for every x86-64 processor.
#include "pwad/scan_filters.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace orvant {
namespace {

// Chunks of 128 windows, pair-tested 32 at a time in two operations per
// byte class, with one branch for the whole chunk; a chunk that passes gets
// the triple test, 32 windows at a time.
constexpr std::size_t Avx2Lane = 32;
// The scan runs downwards, and asks for the bytes this far below the chunk
// it tests: the filter's work per byte then hides the memory's latency
// instead of adding to it.
constexpr std::uintptr_t Avx2PrefetchBytes = 2048;

// A byte equals its own sign mask only when it is 00 or FF; it equals its
// entry in this table (looked up by its low four bits, and 00 for a byte of
// 80 or more) only when it is 'E' (45), 'M' (4D) or 0C.
__attribute__((target("avx2"))) inline __m256i PairCandidatesAvx2(const char* bytes, __m256i secondTable) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 1));
    const __m256i startsOne = _mm256_cmpeq_epi8(first, _mm256_cmpgt_epi8(_mm256_setzero_si256(), first));
    const __m256i followsOne = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(secondTable, second), second);
    return _mm256_and_si256(startsOne, followsOne);
}

__attribute__((target("avx2"))) inline __m256i SecondByteTable() {
    constexpr char none = static_cast<char>(0x80);  // equals no byte it is looked up for
    return _mm256_setr_epi8(none, none, none, none, none, 0x45, none, none,
                            none, none, none, none, 0x0C, 0x4D, none, none,
                            none, none, none, none, none, 0x45, none, none,
                            none, none, none, none, 0x0C, 0x4D, none, none);
}

// The triple test of 32 windows: a zero, 'E' or 'M', something, then 'M' or
// 'P'; or FF, 0C, something, then 00.
__attribute__((target("avx2"))) inline std::uint32_t TripleCandidatesAvx2(const char* bytes) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 1));
    const __m256i fourth = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 3));
    const __m256i marker = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpeq_epi8(first, zero),
                         _mm256_cmpeq_epi8(_mm256_or_si256(second, _mm256_set1_epi8(0x08)), _mm256_set1_epi8('M'))),
        _mm256_or_si256(_mm256_cmpeq_epi8(fourth, _mm256_set1_epi8('M')),
                        _mm256_cmpeq_epi8(fourth, _mm256_set1_epi8('P'))));
    const __m256i stop = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpeq_epi8(first, _mm256_set1_epi8(-1)),
                         _mm256_cmpeq_epi8(second, _mm256_set1_epi8(0x0C))),
        _mm256_cmpeq_epi8(fourth, zero));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(marker, stop)));
}

// Bit i of the result: window i from bytes[0] passed the triple test.
__attribute__((target("avx2"))) inline std::uint64_t TripleCandidates64Avx2(const char* bytes) {
    return TripleCandidatesAvx2(bytes) | std::uint64_t{TripleCandidatesAvx2(bytes + Avx2Lane)} << Avx2Lane;
}

}  // namespace

// The triple test runs only on chunks that pass the pair test, inside the
// loop, which keeps its constants in registers.
__attribute__((target("avx2"))) CandidateChunk NextAvx2CandidateChunk(const char* bytes, std::size_t chunk) {
    const __m256i secondTable = SecondByteTable();
    for (; chunk > 0; --chunk) {
        const char* start = bytes + (chunk - 1) * Avx2Width;
        // Prefetching never faults, wherever it points.
        const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(start) - Avx2PrefetchBytes;
        _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(ahead + 64), _MM_HINT_T0);
        const __m256i pairs = _mm256_or_si256(
            _mm256_or_si256(PairCandidatesAvx2(start, secondTable), PairCandidatesAvx2(start + Avx2Lane, secondTable)),
            _mm256_or_si256(PairCandidatesAvx2(start + 2 * Avx2Lane, secondTable),
                            PairCandidatesAvx2(start + 3 * Avx2Lane, secondTable)));
        if (_mm256_testz_si256(pairs, pairs)) continue;
        const std::uint64_t low = TripleCandidates64Avx2(start);
        const std::uint64_t high = TripleCandidates64Avx2(start + 2 * Avx2Lane);
        if ((low | high) != 0) return {chunk, low, high};
    }
    return {0, 0, 0};
}

bool ProcessorHasAvx2() {
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    return hasAvx2;
}

}  // namespace orvant
#endif
