#include "clock/draw_clock.h"

#include "clock/clock_state.h"
#include "clock/screen.h"

namespace {

// Hours, minutes and seconds never reach 100, so two digits are all there is.
void WriteTwoDigits(uint8_t value, bool colonAfter) {
    const char piece[3] = {char('0' + value / 10), char('0' + value % 10), ':'};
    WriteText(piece, colonAfter ? 3 : 2);
}

}  // namespace

void DrawClock() {
    SaveCrtcIndex();
    Clock.SavedColumn = CursorColumn();
    Clock.SavedRow = CursorRow();
    MoveCursor(Clock.ClockColumn, Clock.ClockRow);
    WriteTwoDigits(uint8_t(Clock.Hours), true);
    WriteTwoDigits(uint8_t(Clock.Minutes), true);
    WriteTwoDigits(uint8_t(Clock.Seconds), false);
    RestoreCursor(Clock.SavedColumn, Clock.SavedRow);
    RestoreCrtcIndex();
}
