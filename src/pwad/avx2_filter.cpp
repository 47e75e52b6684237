// The scan's AVX2 filter, on x86-64, chosen when the processor has AVX2.
// Its functions carry AVX2 as their target, so that the rest of the tool is
// built for every x86-64 processor.
#include "pwad/scan_filters.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace orvant {
namespace {

// Chunks of 128 windows, pair-tested 32 at a time, with one branch for the
// whole chunk; the few that pass (about one in 80 of Freedoom's lump data)
// get the triple test, 32 windows at a time.
constexpr std::size_t Avx2Lane = 32;
// The processor's own prefetching keeps too few of this loop's loads in
// flight, so the filter asks for the bytes this far below the chunk it tests
// (the scan runs downwards): its work per byte then hides the memory's
// latency instead of adding to it. Nearer leaves the loads waiting; farther
// was slower too, most likely because it asks for more lines than the
// processor holds at once (1, 1.5, 2, 4 and 8 KiB were measured).
constexpr std::uintptr_t Avx2PrefetchBytes = 1536;

// The pair test of 32 windows, on each window's second byte and on its
// first byte XOR its fourth: 'E' with 'M' (a zero and the 'M' of ExMy),
// 'M' with 'P' (a zero and the 'P' of MAP), or 0C with FF (the stop
// pattern's FF and 00). Both tables are looked up by the second byte's low
// four bits, and give 00 for a byte of 80 or more; a second byte equals its
// entry in the first only when it is 'E' (45), 'M' (4D) or 0C.
__attribute__((target("avx2"))) inline __m256i PairCandidatesAvx2(const char* bytes, __m256i secondTable,
                                                                   __m256i xorTable) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 1));
    const __m256i fourth = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 3));
    const __m256i secondFits = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(secondTable, second), second);
    const __m256i xorFits = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(xorTable, second), _mm256_xor_si256(first, fourth));
    return _mm256_and_si256(secondFits, xorFits);
}

__attribute__((target("avx2"))) inline __m256i SecondByteTable() {
    constexpr char none = static_cast<char>(0x80);  // equals no byte it is looked up for
    return _mm256_setr_epi8(none, none, none, none, none, 0x45, none, none,
                            none, none, none, none, 0x0C, 0x4D, none, none,
                            none, none, none, none, none, 0x45, none, none,
                            none, none, none, none, 0x0C, 0x4D, none, none);
}

__attribute__((target("avx2"))) inline __m256i XorByteTable() {
    constexpr char ff = static_cast<char>(0xFF);
    return _mm256_setr_epi8(0, 0, 0, 0, 0, 0x4D, 0, 0, 0, 0, 0, 0, ff, 0x50, 0, 0,
                            0, 0, 0, 0, 0, 0x4D, 0, 0, 0, 0, 0, 0, ff, 0x50, 0, 0);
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

// Bit i of the result: window i from bytes[0] passed the triple test. Kept
// out of the loop that calls it, which would otherwise keep the pair test's
// loads for it and spill its registers on every chunk.
__attribute__((target("avx2"), noinline)) std::uint64_t TripleCandidates64Avx2(const char* bytes) {
    return TripleCandidatesAvx2(bytes) | std::uint64_t{TripleCandidatesAvx2(bytes + Avx2Lane)} << Avx2Lane;
}

}  // namespace

// The triple test runs only on chunks that pass the pair test, called from
// the loop, which keeps the pair test's tables in registers.
__attribute__((target("avx2"))) CandidateChunk NextAvx2CandidateChunk(const char* bytes, std::size_t chunk) noexcept {
    const __m256i secondTable = SecondByteTable();
    const __m256i xorTable = XorByteTable();
    for (; chunk > 0; --chunk) {
        const char* start = bytes + (chunk - 1) * Avx2Width;
        // Prefetching never faults, wherever it points.
        const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(start) - Avx2PrefetchBytes;
        _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(ahead + 64), _MM_HINT_T0);
        const __m256i pairs = _mm256_or_si256(
            _mm256_or_si256(PairCandidatesAvx2(start, secondTable, xorTable),
                            PairCandidatesAvx2(start + Avx2Lane, secondTable, xorTable)),
            _mm256_or_si256(PairCandidatesAvx2(start + 2 * Avx2Lane, secondTable, xorTable),
                            PairCandidatesAvx2(start + 3 * Avx2Lane, secondTable, xorTable)));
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
#else
bool orvant::ProcessorHasAvx2() { return false; }
#endif
