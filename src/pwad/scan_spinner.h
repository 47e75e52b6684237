// The spinner of the scan: a glyph in column 10 of the "Scanning" row that
// turns every SpinnerStepsPerGlyph windows, redrawn at most some 30 times a
// second.
#pragma once

#include <chrono>
#include <cstdint>

#include "pwad/block_sizes.h"

namespace orvant {

struct Console;

inline constexpr int SpinnerStepsPerGlyph = 50;
inline constexpr int SpinnerColumn = 10;

// The glyph the spinner shows after this many steps; 0 before the first.
char SpinnerGlyph(FileOffset steps);

using SpinnerClock = std::chrono::steady_clock;
inline constexpr auto SpinnerRedrawInterval = std::chrono::milliseconds(33);

// What the spinner shows: its glyph (0 for none yet) and when it was drawn.
struct SpinnerView {
    char shown = 0;
    SpinnerClock::time_point lastDrawn{};
};

// The glyph to draw after this many steps, at time now, or 0 for no redraw:
// the glyph of the steps when it differs from the one shown, at most once
// per SpinnerRedrawInterval, but for the first glyph and the scan's last.
char SpinnerRedrawGlyph(const SpinnerView& view, FileOffset steps, SpinnerClock::time_point now, bool last);

// Draws the glyph that SpinnerRedrawGlyph asks for, where the screen has
// room for it; last: the scan has ended.
void ShowSpinner(Console& console, SpinnerView& view, FileOffset steps, bool last);

}  // namespace orvant
