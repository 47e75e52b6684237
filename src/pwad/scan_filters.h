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
// of Freedoom's lump data through. SSE2 takes the first two bytes (00 or
// FF, then 'E', 'M' or 0C): cheaper to compare where bytes cannot be looked
// up, it lets about one chunk in twelve through. The portable filter has
// no vectors: it searches for the rare byte each marker and the stop
// pattern hold (portable_filter.cpp), and may pass over a chunk whose only
// windows that pass the triple test are none the visit takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace orvant {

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
// (1-based), with a window that passes the triple test (the portable
// filter: one that the visit may take). Each is defined only
// where its filter is built (ScanFilters tells which).
CandidateChunk NextPortableCandidateChunk(const char* bytes, std::size_t chunk) noexcept;
CandidateChunk NextSse2CandidateChunk(const char* bytes, std::size_t chunk) noexcept;
CandidateChunk NextAvx2CandidateChunk(const char* bytes, std::size_t chunk) noexcept;
CandidateChunk NextNeonCandidateChunk(const char* bytes, std::size_t chunk) noexcept;

// Whether this processor runs AVX2: never where that filter is not built.
bool ProcessorHasAvx2();

// Avx2 and Sse2 on x86-64, Neon on 64-bit ARM; Widest asks for the first in
// ScanFilters that this build and this processor run.
enum class ScanFilter { Widest, Avx2, Sse2, Neon, Portable };

// What a filter needs of the processor besides being built for it.
enum class ProcessorNeed { Nothing, Avx2 };

struct ScanFilterEntry {
    ScanFilter filter;
    const char* name;       // as ORVANT_SCAN_FILTER names it
    std::size_t width;      // windows in one of its chunks
    bool built;             // this build holds its code
    ProcessorNeed need;
};

// Every filter, widest first: the scan takes the first that this build and
// this processor run. SSE2 is part of x86-64; AVX2 is built there and run
// where the processor has it; NEON is always there on 64-bit ARM. The
// `built` flags are the one place where the build's processor decides.
inline constexpr ScanFilterEntry ScanFilters[] = {
#if defined(__x86_64__) && defined(__GNUC__)
    {ScanFilter::Avx2, "avx2", Avx2Width, true, ProcessorNeed::Avx2},
#else
    {ScanFilter::Avx2, "avx2", Avx2Width, false, ProcessorNeed::Avx2},
#endif
#if defined(__aarch64__)
    {ScanFilter::Neon, "neon", NeonWidth, true, ProcessorNeed::Nothing},
#else
    {ScanFilter::Neon, "neon", NeonWidth, false, ProcessorNeed::Nothing},
#endif
#if defined(__SSE2__)
    {ScanFilter::Sse2, "sse2", Sse2Width, true, ProcessorNeed::Nothing},
#else
    {ScanFilter::Sse2, "sse2", Sse2Width, false, ProcessorNeed::Nothing},
#endif
    {ScanFilter::Portable, "portable", PortableWidth, true, ProcessorNeed::Nothing},
};

// The entry of a filter other than Widest.
constexpr const ScanFilterEntry& FilterEntry(ScanFilter filter) {
    for (const ScanFilterEntry& entry : ScanFilters) {
        if (entry.filter == filter) return entry;
    }
    return ScanFilters[std::size(ScanFilters) - 1];
}

constexpr bool FilterBuilt(ScanFilter filter) { return FilterEntry(filter).built; }

// Whether this build and this processor run the filter (Widest: always).
bool MachineRuns(ScanFilter filter);

}  // namespace orvant
