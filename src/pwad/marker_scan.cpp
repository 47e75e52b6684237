#include "pwad/marker_scan.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORVANT_HAVE_AVX2 1
#else
#define ORVANT_HAVE_AVX2 0
#endif
#if defined(__aarch64__)
#include "pwad/neon_filter.h"
#endif

#include "console/text_console.h"
#include "pwad/level_names.h"
#include "pwad/marker_scan_blocks.h"
#include "pwad/pwad_file.h"

namespace orvant {
namespace {

// A window's four bytes and the two number bytes that may follow it.
constexpr std::size_t WindowReach = 6;
constexpr std::size_t BufferAlignment = 4096;
constexpr unsigned char StopPattern[4] = {0xFF, 0x0C, 0x00, 0x00};
constexpr std::string_view SpinnerGlyphs = "\\|/-";
// The clock is read after every slice of this many windows: often enough on
// the slowest disk (5 ms of it at 50 MB/s), too seldom to cost anything.
constexpr std::size_t SpinnerSliceWindows = std::size_t{256} << 10;

bool IsStopPattern(const char* window) { return std::memcmp(window, StopPattern, 4) == 0; }

// One step of the scan for the window at offset; true when the scan ends here.
// The window's bytes are copied first: when they lie in a mapping that
// faults, the fault then comes before anything in the scan's state changes.
bool VisitWindow(ScanState& state, const char* windowBytes, std::int64_t offset) {
    char window[WindowReach];
    std::memcpy(window, windowBytes, WindowReach);
    const std::int64_t stepsBefore = state.firstOffset - offset;
    if (window[0] == '\0') {
        const int width = NumberWidthAfter(window + 1);
        if (width == 0) return false;
        const std::string_view name(window + 1, static_cast<std::size_t>(3 + width));
        if (name == state.oldmap) {
            state.output.result = {true, offset, std::string(window, 4),
                                   std::string(window + 4, static_cast<std::size_t>(width))};
            state.output.spinnerSteps = stepsBefore;
            return true;
        }
        if (state.oldmap.empty()) state.output.foundLevels.names.push_back(PackLevelName(name));
        return false;
    }
    if (!IsStopPattern(window)) return false;
    state.output.spinnerSteps = stepsBefore + 1;
    return true;
}

// Visits the candidate windows of one chunk, highest first.
bool VisitCandidates(ScanState& state, const char* bytes, std::int64_t base, std::size_t start,
                     std::uint64_t mask) {
    while (mask != 0) {
        const auto bit = static_cast<std::size_t>(63 - std::countl_zero(mask));
        mask &= ~(std::uint64_t{1} << bit);
        const std::size_t at = start + bit;
        if (VisitWindow(state, bytes + at, base + static_cast<std::int64_t>(at))) return true;
    }
    return false;
}

// The first filter, on three of a window's four bytes: a marker is a zero
// byte, 'E' or 'M', something, then 'M' or 'P'; the stop pattern is FF, 0C,
// something, then 00. 'E' (0x45) and 'M' (0x4D) differ only in bit 3, so one
// compare after an OR finds both. What passes is checked in full.
bool IsCandidate(const char* window) {
    const auto first = static_cast<unsigned char>(window[0]);
    const auto second = static_cast<unsigned char>(window[1]);
    const auto fourth = static_cast<unsigned char>(window[3]);
    return (first == 0x00 && (second | 0x08) == 'M' && (fourth == 'M' || fourth == 'P')) ||
           (first == 0xFF && second == 0x0C && fourth == 0x00);
}

// The quick test that most chunks of windows fail: a window can hold a
// marker or the stop pattern only where its first byte is 00 or FF and its
// second is 'E', 'M' or 0C. It lets a few other pairs through (00 then 0C,
// FF then 'E' or 'M'); IsCandidate, or its vector form, is exact.
//
// Each ScanChunks variant visits the chunks of its width of windows from
// bytes[0] upwards, highest first; a chunk reads three bytes past its width.
constexpr std::size_t PortableWidth = 32;

// Word-at-a-time: the high bit of each byte of the result is set for every
// zero byte of x (and perhaps for some bytes above one; the quick test may
// let more through, never fewer).
constexpr std::uint64_t EveryByte(std::uint8_t value) { return 0x0101010101010101u * value; }

constexpr std::uint64_t ZeroBytes(std::uint64_t x) { return (x - EveryByte(0x01)) & ~x & EveryByte(0x80); }

std::uint64_t LoadWord(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Whether any of the 8 windows from bytes[0] passes the quick test.
bool AnyQuickCandidate(const char* bytes) {
    const std::uint64_t first = LoadWord(bytes);
    const std::uint64_t second = LoadWord(bytes + 1);
    const std::uint64_t startsOne = ZeroBytes(first) | ZeroBytes(~first);
    const std::uint64_t followsOne =
        ZeroBytes((second | EveryByte(0x08)) ^ EveryByte('M')) | ZeroBytes(second ^ EveryByte(0x0C));
    return (startsOne & followsOne) != 0;
}

bool ScanChunksPortable(ScanState& state, const char* bytes, std::int64_t base, std::size_t chunks) {
    for (std::size_t chunk = chunks; chunk > 0; --chunk) {
        const std::size_t start = (chunk - 1) * PortableWidth;
        const char* at = bytes + start;
        if (!(AnyQuickCandidate(at) || AnyQuickCandidate(at + 8) || AnyQuickCandidate(at + 16) ||
              AnyQuickCandidate(at + 24))) {
            continue;
        }
        std::uint32_t mask = 0;
        for (std::size_t i = 0; i < PortableWidth; ++i) {
            if (IsCandidate(at + i)) mask |= std::uint32_t{1} << i;
        }
        if (mask != 0 && VisitCandidates(state, bytes, base, start, mask)) return true;
    }
    return false;
}

#if defined(__SSE2__)
// Chunks of 64 windows, quick-tested 16 at a time; those that pass get the
// exact test, 16 windows at a time.
constexpr std::size_t Sse2Width = 64;
constexpr std::size_t Sse2Lane = 16;

// A byte equals its own sign mask only when it is 00 or FF.
inline __m128i QuickCandidatesSse2(const char* bytes) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 1));
    const __m128i startsOne = _mm_cmpeq_epi8(first, _mm_cmplt_epi8(first, _mm_setzero_si128()));
    const __m128i followsOne = _mm_or_si128(
        _mm_cmpeq_epi8(_mm_or_si128(second, _mm_set1_epi8(0x08)), _mm_set1_epi8('M')),
        _mm_cmpeq_epi8(second, _mm_set1_epi8(0x0C)));
    return _mm_and_si128(startsOne, followsOne);
}

inline std::uint32_t ExactCandidatesSse2(const char* bytes) {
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
// quick test; 0 when none does.
std::size_t NextQuickChunkSse2(const char* bytes, std::size_t chunk) {
    for (; chunk > 0; --chunk) {
        const char* start = bytes + (chunk - 1) * Sse2Width;
        const __m128i quick = _mm_or_si128(
            _mm_or_si128(QuickCandidatesSse2(start), QuickCandidatesSse2(start + Sse2Lane)),
            _mm_or_si128(QuickCandidatesSse2(start + 2 * Sse2Lane), QuickCandidatesSse2(start + 3 * Sse2Lane)));
        if (_mm_movemask_epi8(quick) != 0) return chunk;
    }
    return 0;
}

bool ScanChunksSse2(ScanState& state, const char* bytes, std::int64_t base, std::size_t chunks) {
    for (std::size_t chunk = NextQuickChunkSse2(bytes, chunks); chunk > 0;
         chunk = NextQuickChunkSse2(bytes, chunk - 1)) {
        for (std::size_t lane = Sse2Width / Sse2Lane; lane > 0; --lane) {
            const std::size_t start = (chunk - 1) * Sse2Width + (lane - 1) * Sse2Lane;
            if (VisitCandidates(state, bytes, base, start, ExactCandidatesSse2(bytes + start))) return true;
        }
    }
    return false;
}
#endif

#if ORVANT_HAVE_AVX2
// Chunks of 128 windows, quick-tested 32 at a time in two operations per
// byte class, with one branch for the whole chunk; a chunk that passes gets
// the exact test, 32 windows at a time.
constexpr std::size_t Avx2Width = 128;
constexpr std::size_t Avx2Lane = 32;
// The scan runs downwards, and asks for the bytes this far below the chunk
// it tests: the filter's work per byte then hides the memory's latency
// instead of adding to it.
constexpr std::uintptr_t Avx2PrefetchBytes = 2048;

// A byte equals its own sign mask only when it is 00 or FF; it equals its
// entry in this table (looked up by its low four bits, and 00 for a byte of
// 80 or more) only when it is 'E' (45), 'M' (4D) or 0C.
__attribute__((target("avx2"))) inline __m256i QuickCandidatesAvx2(const char* bytes, __m256i secondTable) {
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

// The exact test of 32 windows: a zero, 'E' or 'M', something, then 'M' or
// 'P'; or FF, 0C, something, then 00.
__attribute__((target("avx2"))) inline std::uint32_t ExactCandidatesAvx2(const char* bytes) {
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

// Bit i of the result: window i from bytes[0] passed the exact test.
__attribute__((target("avx2"))) inline std::uint64_t ExactCandidates64Avx2(const char* bytes) {
    return ExactCandidatesAvx2(bytes) | std::uint64_t{ExactCandidatesAvx2(bytes + Avx2Lane)} << Avx2Lane;
}

struct CandidateChunk {
    std::size_t chunk;  // 1-based; 0 when there is none
    std::uint64_t low;  // bit i: window i of the chunk passed the exact test
    std::uint64_t high; // bit i: window 64 + i did
};

// The highest chunk, counting down from `chunk` (1-based), with a window
// that passes the exact test. The exact test runs only on chunks that pass
// the quick one, inside the loop, which keeps its constants in registers.
__attribute__((target("avx2"))) CandidateChunk NextCandidateChunkAvx2(const char* bytes, std::size_t chunk) {
    const __m256i secondTable = SecondByteTable();
    for (; chunk > 0; --chunk) {
        const char* start = bytes + (chunk - 1) * Avx2Width;
        // Prefetching never faults, wherever it points.
        const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(start) - Avx2PrefetchBytes;
        _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(ahead + 64), _MM_HINT_T0);
        const __m256i quick = _mm256_or_si256(
            _mm256_or_si256(QuickCandidatesAvx2(start, secondTable), QuickCandidatesAvx2(start + Avx2Lane, secondTable)),
            _mm256_or_si256(QuickCandidatesAvx2(start + 2 * Avx2Lane, secondTable),
                            QuickCandidatesAvx2(start + 3 * Avx2Lane, secondTable)));
        if (_mm256_testz_si256(quick, quick)) continue;
        const std::uint64_t low = ExactCandidates64Avx2(start);
        const std::uint64_t high = ExactCandidates64Avx2(start + 2 * Avx2Lane);
        if ((low | high) != 0) return {chunk, low, high};
    }
    return {0, 0, 0};
}

__attribute__((target("avx2"))) bool ScanChunksAvx2(ScanState& state, const char* bytes,
                                                   std::int64_t base, std::size_t chunks) {
    for (CandidateChunk next = NextCandidateChunkAvx2(bytes, chunks); next.chunk > 0;
         next = NextCandidateChunkAvx2(bytes, next.chunk - 1)) {
        const std::size_t start = (next.chunk - 1) * Avx2Width;
        if (VisitCandidates(state, bytes, base, start + 2 * Avx2Lane, next.high) ||
            VisitCandidates(state, bytes, base, start, next.low)) {
            return true;
        }
    }
    return false;
}

bool CpuHasAvx2() {
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    return hasAvx2;
}
#endif

#if defined(__aarch64__)
bool ScanChunksNeon(ScanState& state, const char* bytes, std::int64_t base, std::size_t chunks) {
    for (NeonCandidates next = NextNeonCandidateChunk(bytes, chunks); next.chunk > 0;
         next = NextNeonCandidateChunk(bytes, next.chunk - 1)) {
        if (VisitCandidates(state, bytes, base, (next.chunk - 1) * NeonWidth, next.mask)) return true;
    }
    return false;
}
#endif

// The filter asked for, or the next narrower one that this build and this
// processor have (NEON, on 64-bit ARM, is always there).
ScanFilter AvailableFilter(ScanFilter wanted) {
#if defined(__aarch64__)
    if (wanted == ScanFilter::Widest || wanted == ScanFilter::Neon) return ScanFilter::Neon;
#endif
#if ORVANT_HAVE_AVX2
    if ((wanted == ScanFilter::Widest || wanted == ScanFilter::Avx2) && CpuHasAvx2()) return ScanFilter::Avx2;
#endif
#if defined(__SSE2__)
    if (wanted != ScanFilter::Portable) return ScanFilter::Sse2;
#endif
    return ScanFilter::Portable;
}

std::size_t ChunkWidth(ScanFilter filter) {
    switch (filter) {
#if ORVANT_HAVE_AVX2
    case ScanFilter::Avx2: return Avx2Width;
#endif
#if defined(__SSE2__)
    case ScanFilter::Sse2: return Sse2Width;
#endif
#if defined(__aarch64__)
    case ScanFilter::Neon: return NeonWidth;
#endif
    default: return PortableWidth;
    }
}

bool ScanChunks(ScanState& state, const char* bytes, std::int64_t base, std::size_t chunks) {
    switch (state.filter) {
#if ORVANT_HAVE_AVX2
    case ScanFilter::Avx2: return ScanChunksAvx2(state, bytes, base, chunks);
#endif
#if defined(__SSE2__)
    case ScanFilter::Sse2: return ScanChunksSse2(state, bytes, base, chunks);
#endif
#if defined(__aarch64__)
    case ScanFilter::Neon: return ScanChunksNeon(state, bytes, base, chunks);
#endif
    default: return ScanChunksPortable(state, bytes, base, chunks);
    }
}

// Visits the windows at base + count - 1 down to base, whose bytes start at
// bytes[0] and run WindowReach - 1 bytes past the last window: first the
// windows above the last whole chunk one by one, then the chunks.
bool ScanBlock(ScanState& state, const char* bytes, std::int64_t base, std::size_t count) {
    const std::size_t width = ChunkWidth(state.filter);
    const std::size_t chunks = count / width;
    for (std::size_t i = count; i > chunks * width; --i) {
        if (VisitWindow(state, bytes + i - 1, base + static_cast<std::int64_t>(i - 1))) return true;
    }
    return ScanChunks(state, bytes, base, chunks);
}

// The glyph goes on the "Scanning" row, just above the cursor, in column 10.
void DrawSpinnerGlyph(Console& console, char glyph) {
    PlaceCursor(console, CursorRow(console) - 1, SpinnerColumn);
    PrintLine(console, std::string_view(&glyph, 1));
}

// On a screen too small for it the spinner is left out: a window of one row
// has scrolled the "Scanning" row away, and a narrow screen has no column 10.
bool SpinnerHasRoom(const Console& console) {
    return console.outputIsTerminal && CursorRow(console) > 1 && console.screen.width >= SpinnerColumn;
}

void ShowSpinner(Console& console, SpinnerView& view, std::int64_t steps, bool last) {
    if (!SpinnerHasRoom(console)) return;
    const auto now = SpinnerClock::now();
    const char glyph = SpinnerRedrawGlyph(view, steps, now, last);
    if (glyph == 0) return;
    DrawSpinnerGlyph(console, glyph);
    view.shown = glyph;
    view.lastDrawn = now;
}

// The lowest window of the slice that holds window top, no lower than base:
// slices start at multiples of their size.
std::int64_t SliceBase(std::int64_t top, std::int64_t base) {
    const auto slice = static_cast<std::int64_t>(SpinnerSliceWindows);
    return std::max(base, top / slice * slice);
}

// The steps and the spinner after the slice whose lowest window is sliceBase.
void EndSlice(ScanState& state, std::int64_t sliceBase) {
    state.output.spinnerSteps = state.firstOffset - sliceBase + 1;
    ShowSpinner(*state.console, *state.spinner, state.output.spinnerSteps, false);
}

// The windows base to base + count - 1 a slice at a time from the top, the
// spinner shown after each: in the mapped bytes (mapped[0] at base) when
// given, else read slice by slice into the buffer.
bool ScanSlices(ScanState& state, const char* mapped, const PwadFile* pwad, char* buffer, std::int64_t base,
                std::size_t count) {
    for (std::int64_t top = base + static_cast<std::int64_t>(count) - 1; top >= base;) {
        const std::int64_t sliceBase = SliceBase(top, base);
        const auto windows = static_cast<std::size_t>(top - sliceBase + 1);
        const char* bytes = mapped != nullptr ? mapped + (sliceBase - base) : buffer;
        if (mapped == nullptr) ReadInto(*pwad, sliceBase, buffer, windows + WindowReach - 1);
        if (ScanBlock(state, bytes, sliceBase, windows)) return true;
        EndSlice(state, sliceBase);
        top = sliceBase - 1;
    }
    return false;
}

}  // namespace

// A mapped block is scanned a slice at a time too, but under one guard of
// its faults for the whole block, which costs system calls on some systems.
bool ScanMappedWindows(ScanState& state, const char* bytes, std::int64_t base, std::size_t count) {
    if (state.console == nullptr) return ScanBlock(state, bytes, base, count);
    return ScanSlices(state, bytes, nullptr, nullptr, base, count);
}

char SpinnerGlyph(std::int64_t steps) {
    const std::int64_t glyphs = steps / SpinnerStepsPerGlyph;
    if (glyphs == 0) return 0;
    return SpinnerGlyphs[static_cast<std::size_t>((glyphs - 1) % 4)];
}

// Each glyph replaces the one before, so only the glyph of the latest step
// count matters; drawing it some 30 times a second looks the same as drawing
// every one of them.
char SpinnerRedrawGlyph(const SpinnerView& view, std::int64_t steps, SpinnerClock::time_point now, bool last) {
    const char glyph = SpinnerGlyph(steps);
    if (glyph == 0 || glyph == view.shown) return 0;
    if (!last && view.shown != 0 && now - view.lastDrawn < SpinnerRedrawInterval) return 0;
    return glyph;
}

namespace {

// A buffer for one block and its reach; the system copies into a
// page-aligned one several times faster.
struct AlignedDelete {
    void operator()(char* bytes) const { ::operator delete[](bytes, std::align_val_t{BufferAlignment}); }
};
using BlockBuffer = std::unique_ptr<char[], AlignedDelete>;

BlockBuffer NewBlockBuffer(std::size_t blockWindows) {
    return BlockBuffer(static_cast<char*>(
        ::operator new[](blockWindows + WindowReach - 1, std::align_val_t{BufferAlignment})));
}

// The windows base to base + count - 1, all of whose bytes lie in the file:
// mapped where the system allows, else read into the buffer (made on first
// need, for a whole block).
bool ScanFileBlock(ScanState& state, const PwadFile& pwad, std::int64_t base, std::size_t count,
                   const ScanTuning& tuning, BlockBuffer& buffer) {
    const std::size_t reach = count + WindowReach - 1;
    MappedBytes mapped = tuning.mapBlocks ? MapBytes(pwad, base, reach, tuning.faultAt) : MappedBytes{};
    if (mapped.bytes != nullptr) {
        const std::size_t namesBefore = state.output.foundLevels.names.size();
        const std::int64_t stepsBefore = state.output.spinnerSteps;
        const MappedScan outcome = ScanMappedBlock(state, mapped, base, count);
        UnmapBytes(mapped);
        if (outcome != MappedScan::Faulted) return outcome == MappedScan::Ended;
        // The file shrank under the mapping: the block is read again, with
        // zero bytes past the new end, as though it had been read so at
        // first. A fault comes before a stop is recorded, so only the names
        // and steps of the block need taking back.
        state.output.foundLevels.names.resize(namesBefore);
        state.output.spinnerSteps = stepsBefore;
    }
    if (!buffer) buffer = NewBlockBuffer(std::min(tuning.blockWindows, SpinnerSliceWindows));
    return ScanSlices(state, nullptr, &pwad, buffer.get(), base, count);
}

}  // namespace

ScanOutput ScanInBlocks(Console& console, const PwadFile& pwad, std::string_view oldmap,
                        const ScanTuning& tuning) {
    PrintLine(console, "Scanning");
    SpinnerView spinner;
    ScanState state{oldmap, Length(pwad) - 5, AvailableFilter(tuning.filter), {}, &console, &spinner};
    if (state.firstOffset < 0) return std::move(state.output);

    // Only the first window reaches past the end of the file (its second
    // number byte), so it alone is read with zero bytes for the missing one.
    char firstWindow[WindowReach];
    ReadInto(pwad, state.firstOffset, firstWindow, WindowReach);
    bool ended = VisitWindow(state, firstWindow, state.firstOffset);
    if (!ended) state.output.spinnerSteps = 1;

    // Blocks start at multiples of the block size, so that their mappings can
    // use large pages.
    const auto block = static_cast<std::int64_t>(tuning.blockWindows);
    BlockBuffer buffer;
    for (std::int64_t top = state.firstOffset - 1; top >= 0 && !ended;) {
        const std::int64_t base = top / block * block;
        ended = ScanFileBlock(state, pwad, base, static_cast<std::size_t>(top - base + 1), tuning, buffer);
        top = base - 1;
    }
    ShowSpinner(console, spinner, state.output.spinnerSteps, true);
    return std::move(state.output);
}

// The first filter asked for: the widest. The tests' build of the tool
// (orvant_seams) takes it from ORVANT_SCAN_FILTER instead, so that the
// end-to-end runs can try every filter that this machine has.
namespace {
ScanFilter FirstFilterAskedFor() {
#if defined(ORVANT_TEST_SEAMS)
    const char* asked = std::getenv("ORVANT_SCAN_FILTER");
    const std::string_view name = asked != nullptr ? asked : "";
    if (name == "avx2") return ScanFilter::Avx2;
    if (name == "sse2") return ScanFilter::Sse2;
    if (name == "neon") return ScanFilter::Neon;
    if (name == "portable") return ScanFilter::Portable;
#endif
    return ScanFilter::Widest;
}
}  // namespace

// A file that the cache holds in small pages is read into a small buffer,
// which costs less than mapping it; the probe that tells is worth its cost
// only on a larger file.
ScanOutput ScanLevelMarkers(Console& console, const PwadFile& pwad, std::string_view oldmap) {
    ScanTuning tuning;
    tuning.filter = FirstFilterAskedFor();
    const std::int64_t length = Length(pwad);
    if (length >= ProbeWorthBytes && !MappingPays(pwad, length)) {
        tuning.blockWindows = ReadBlockWindows;
        tuning.mapBlocks = false;
    }
    return ScanInBlocks(console, pwad, oldmap, tuning);
}

}  // namespace orvant
