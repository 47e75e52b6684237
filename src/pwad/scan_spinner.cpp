// The scan's spinner on the "Scanning" row.
#include "pwad/scan_spinner.h"

#include <string_view>

#include "console/text_console.h"

namespace orvant {
namespace {

constexpr std::string_view SpinnerGlyphs = "\\|/-";

// The glyph goes on the "Scanning" row, just above the cursor, in column 10.
void DrawSpinnerGlyph(Console& console, char glyph) {
    PlaceCursor(console, CursorRow(console) - 1, SpinnerColumn);
    PrintLine(console, std::string_view(&glyph, 1));
}

// On a screen too small for it the spinner is left out: a window of one row
// has scrolled the "Scanning" row away, and a narrow screen has no column 10.
bool SpinnerHasRoom(const Console& console) {
    return console.outputMode == OutputMode::Screen && CursorRow(console) > 1 && console.screen.width >= SpinnerColumn;
}

}  // namespace

char SpinnerGlyph(FileOffset steps) {
    const FileOffset glyphs = steps / SpinnerStepsPerGlyph;
    if (glyphs == 0) return 0;
    return SpinnerGlyphs[static_cast<std::size_t>((glyphs - 1) % 4)];
}

// Each glyph replaces the one before, so only the glyph of the latest step
// count matters; drawing it some 30 times a second looks the same as drawing
// every one of them.
char SpinnerRedrawGlyph(const SpinnerView& view, FileOffset steps, SpinnerClock::time_point now, bool last) {
    const char glyph = SpinnerGlyph(steps);
    if (glyph == 0 || glyph == view.shown) return 0;
    if (!last && view.shown != 0 && now - view.lastDrawn < SpinnerRedrawInterval) return 0;
    return glyph;
}

void ShowSpinner(Console& console, SpinnerView& view, FileOffset steps, bool last) {
    if (!SpinnerHasRoom(console)) return;
    const auto now = SpinnerClock::now();
    const char glyph = SpinnerRedrawGlyph(view, steps, now, last);
    if (glyph == 0) return;
    DrawSpinnerGlyph(console, glyph);
    view.shown = glyph;
    view.lastDrawn = now;
}

}  // namespace orvant
