#include "pwad/marker_scan.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/text_console.h"
#include "pwad/marker_scan_blocks.h"
#include "pwad/pwad_file.h"

namespace orvant {
namespace {

// A window's four bytes and the two number bytes that may follow it.
constexpr std::size_t WindowReach = 6;
constexpr std::size_t ChunkWindows = 16;
constexpr unsigned char StopPattern[4] = {0xFF, 0x0C, 0x00, 0x00};
constexpr std::string_view SpinnerGlyphs = "\\|/-";
constexpr auto SpinnerRedrawInterval = std::chrono::milliseconds(33);

struct ScanState {
    std::string_view oldmap;
    std::int64_t firstOffset;  // L - 5: the window of step 1
    ScanOutput output;
};

// 1 after E1M..E4M, 2 after MAP, 0 when the bytes after the zero are no prefix.
int NumberWidth(const char* window) {
    if (window[1] == 'E' && window[2] >= '1' && window[2] <= '4' && window[3] == 'M') return 1;
    if (window[1] == 'M' && window[2] == 'A' && window[3] == 'P') return 2;
    return 0;
}

bool IsStopPattern(const char* window) { return std::memcmp(window, StopPattern, 4) == 0; }

// One step of the scan for the window at offset; true when the scan ends here.
bool VisitWindow(ScanState& state, const char* window, std::int64_t offset) {
    const std::int64_t stepsBefore = state.firstOffset - offset;
    if (window[0] == '\0') {
        const int width = NumberWidth(window);
        if (width == 0) return false;
        LevelName name;
        std::memcpy(name.bytes.data(), window + 1, static_cast<std::size_t>(3 + width));
        name.size = static_cast<std::uint8_t>(3 + width);
        if (NameText(name) == state.oldmap) {
            state.output.result = {true, offset, std::string(window, 4),
                                   std::string(window + 4, static_cast<std::size_t>(width))};
            state.output.spinnerSteps = stepsBefore;
            return true;
        }
        if (state.oldmap.empty()) state.output.foundLevels.names.push_back(name);
        return false;
    }
    if (!IsStopPattern(window)) return false;
    state.output.spinnerSteps = stepsBefore + 1;
    return true;
}

// Bit i set: the window starting at bytes + i may be a marker or the stop
// pattern. Reads bytes[0] to bytes[16].
unsigned CandidateMask(const char* bytes) {
#if defined(__SSE2__)
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 1));
    // 'E' (0x45) and 'M' (0x4D) differ only in bit 3.
    const __m128i zeroThenLetter = _mm_and_si128(
        _mm_cmpeq_epi8(first, _mm_setzero_si128()),
        _mm_cmpeq_epi8(_mm_or_si128(second, _mm_set1_epi8(0x08)), _mm_set1_epi8('M')));
    const __m128i stopStart = _mm_and_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8(-1)),
                                            _mm_cmpeq_epi8(second, _mm_set1_epi8(0x0C)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(zeroThenLetter, stopStart)));
#else
    unsigned mask = 0;
    for (std::size_t i = 0; i < ChunkWindows; ++i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        if ((a == 0x00 && (b | 0x08) == 'M') || (a == 0xFF && b == 0x0C)) mask |= 1u << i;
    }
    return mask;
#endif
}

// Visits the windows at base + count - 1 down to base, whose bytes start at
// bytes[0] and run WindowReach - 1 bytes past the last window.
bool ScanBlock(ScanState& state, const char* bytes, std::int64_t base, std::size_t count) {
    const std::size_t wholeChunks = count / ChunkWindows;
    for (std::size_t i = count; i > wholeChunks * ChunkWindows; --i) {
        if (VisitWindow(state, bytes + i - 1, base + static_cast<std::int64_t>(i - 1))) return true;
    }
    for (std::size_t chunk = wholeChunks; chunk > 0; --chunk) {
        const std::size_t start = (chunk - 1) * ChunkWindows;
        for (unsigned mask = CandidateMask(bytes + start); mask != 0;) {
            const auto bit = static_cast<unsigned>(31 - std::countl_zero(mask));
            mask &= ~(1u << bit);
            const std::size_t at = start + bit;
            if (VisitWindow(state, bytes + at, base + static_cast<std::int64_t>(at))) return true;
        }
    }
    return false;
}

struct SpinnerView {
    char shown = 0;
    std::chrono::steady_clock::time_point lastDrawn{};
};

// The glyph goes on the "Scanning" row, just above the cursor, in column 10.
void DrawSpinnerGlyph(Console& console, char glyph) {
    PlaceCursor(console, CursorRow(console) - 1, SpinnerColumn);
    PrintLine(console, std::string_view(&glyph, 1));
}

// Each glyph replaces the one before, so only the glyph of the latest step
// count matters; drawing it some 30 times a second looks the same as drawing
// every one of them.
void ShowSpinner(Console& console, SpinnerView& view, std::int64_t steps, bool last) {
    if (!console.outputIsTerminal) return;
    const char glyph = SpinnerGlyph(steps);
    if (glyph == 0 || glyph == view.shown) return;
    const auto now = std::chrono::steady_clock::now();
    if (!last && now - view.lastDrawn < SpinnerRedrawInterval) return;
    DrawSpinnerGlyph(console, glyph);
    view.shown = glyph;
    view.lastDrawn = now;
}

}  // namespace

std::string_view NameText(const LevelName& name) { return {name.bytes.data(), name.size}; }

char SpinnerGlyph(std::int64_t steps) {
    const std::int64_t glyphs = steps / SpinnerStepsPerGlyph;
    if (glyphs == 0) return 0;
    return SpinnerGlyphs[static_cast<std::size_t>((glyphs - 1) % 4)];
}

ScanOutput ScanInBlocks(Console& console, const PwadFile& pwad, std::string_view oldmap,
                        std::size_t blockWindows) {
    PrintLine(console, "Scanning");
    ScanState state{oldmap, Length(pwad) - 5, {}};
    std::vector<char> buffer(blockWindows + WindowReach - 1);
    const auto block = static_cast<std::int64_t>(blockWindows);
    SpinnerView spinner;
    bool ended = false;
    for (std::int64_t top = state.firstOffset; top >= 0 && !ended;) {
        const std::int64_t base = std::max<std::int64_t>(0, top - block + 1);
        const auto count = static_cast<std::size_t>(top - base + 1);
        ReadInto(pwad, base, buffer.data(), count + WindowReach - 1);
        // Reading backwards gets no readahead from the system: ask for the
        // next block now, so that it is on its way while this one is scanned.
        AdviseWillNeed(pwad, std::max<std::int64_t>(0, base - block), std::min(base, block));
        ended = ScanBlock(state, buffer.data(), base, count);
        if (!ended) state.output.spinnerSteps = state.firstOffset - base + 1;
        ShowSpinner(console, spinner, state.output.spinnerSteps, false);
        top = base - 1;
    }
    ShowSpinner(console, spinner, state.output.spinnerSteps, true);
    return state.output;
}

ScanOutput ScanLevelMarkers(Console& console, const PwadFile& pwad, std::string_view oldmap) {
    return ScanInBlocks(console, pwad, oldmap, ScanBlockWindows);
}

}  // namespace orvant
